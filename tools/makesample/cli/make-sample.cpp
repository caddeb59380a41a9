// make-sample <folder>: writes the sample recording (sample.zqx, sample.avi, sample.vkj).
#include "tools/makesample/SampleRecording.h"

#include <clocale>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    // An option such as --help is not a folder to write into.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "make-sample");
        return 2;
    }
    std::string error;
    if (!sample::WriteSampleRecording(argv[1], {}, &error)) {
        std::fprintf(stderr, "make-sample: %s\n", error.c_str());
        return 1;
    }
    std::printf("Sample recording written to %s\n", argv[1]);
    return 0;
}
