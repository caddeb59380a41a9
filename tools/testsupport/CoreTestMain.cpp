// Main of the test executables of widget-free code that uses Qt Core: one QCoreApplication.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <clocale>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
