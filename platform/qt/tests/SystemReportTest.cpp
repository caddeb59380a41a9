// The system report is written from this machine's own facts.
#include "platform/qt/SystemReport.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

TEST(SystemReportTest, NamesTheKernelCpuMemoryAndDisks)
{
    const std::optional<std::string> report = platform::BuildSystemReport();
    ASSERT_TRUE(report.has_value());
    struct utsname u { };
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_NE(report->find(std::string("Kernel: ") + u.sysname + " " + u.release), std::string::npos)
        << *report;
    EXPECT_NE(report->find("\nCPU: "), std::string::npos);
    EXPECT_NE(report->find("logical processors"), std::string::npos);
    EXPECT_NE(report->find("Memory total: "), std::string::npos);
    EXPECT_NE(report->find("Disks:\nNAME"), std::string::npos);
    EXPECT_NE(report->find("  Qt "), std::string::npos);
}
