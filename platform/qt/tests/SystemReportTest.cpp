// The system report is written from this machine's own facts.
#include "platform/qt/SystemReport.h"

#include <gtest/gtest.h>

#include "tools/testsupport/StartedSignals.h"
#include "tools/testsupport/TempDir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/utsname.h>

TEST(SystemReportTest, NamesTheKernelCpuMemoryAndDisks)
{
    const std::optional<std::string> report = platform::BuildSystemReport();
    ASSERT_TRUE(report.has_value());
    struct utsname u { };
    ASSERT_EQ(::uname(&u), 0);
    // The expected line is built from a separate uname call, so the test holds on whatever kernel
    // runs it.
    EXPECT_NE(report->find(std::string("Kernel: ") + u.sysname + " " + u.release), std::string::npos)
        << *report;
    EXPECT_NE(report->find("\nCPU: "), std::string::npos);
    EXPECT_NE(report->find("logical processors"), std::string::npos);
    EXPECT_NE(report->find("Memory total: "), std::string::npos);
    // NAME is the first column heading of lsblk's table; finding it right after the title shows
    // that the program ran and its output was put in.
    EXPECT_NE(report->find("Disks:\nNAME"), std::string::npos);
    EXPECT_NE(report->find("  Qt "), std::string::npos);
}

// lsblk starts with SIGXFSZ and SIGPIPE at their default and nothing blocked, whatever this
// program set for itself, which it keeps.
TEST(SystemReportTest, LsblkBeginsWithDefaultSignals)
{
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteSignalReporter(dir.file("lsblk"), "NAME SIZE"));
    // Copied into a string because the setenv call below may invalidate the pointer that getenv
    // returned. The temporary folder then goes in front of the old value, so a lookup of lsblk
    // finds the reporter first.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.path() + ":" + oldPath).c_str(), 1);
    const std::string report = dir.file("signals");
    ::setenv("SIGNALS_REPORT", report.c_str(), 1);
    {
        // Must be alive while the report is built, since the test is about what a child inherits
        // from a program with signal settings of its own.
        testsupport::ProgramSignals own;
        const std::optional<std::string> built = platform::BuildSystemReport();
        ASSERT_TRUE(built.has_value());
        EXPECT_NE(built->find("Disks:\nNAME SIZE"), std::string::npos);
        const testsupport::StartedSignals started = testsupport::WaitForSignalReport(report);
        EXPECT_TRUE(testsupport::StartedWithOwnSignalsBack(started))
            << started.reported << " blocked " << started.blocked << " ignored " << started.ignored;
        // Resetting the signals for the child must not change them in this process, so this is
        // asked before own goes out of scope.
        EXPECT_TRUE(testsupport::ProgramSignals::StillIgnoredHere());
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("SIGNALS_REPORT");
}
