/*
 * Gathers a plain text report on the machine: system, processor, memory, disks, displays and
 * library versions. The sources whose failure ends the report (uname, two /proc files and lsblk)
 * are read first, and if one fails the result is nullopt, never a partial report. After that the
 * text is only appended, and a /proc value that is not found leaves a blank or a fallback word.
 */
#include "platform/qt/SystemReport.h"

#include "platform/Process.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSysInfo>

#include <cstdio>
#include <fstream>
#include <gnu/libc-version.h>
#include <sstream>
#include <sys/utsname.h>

namespace platform {
namespace {

std::optional<std::string> ReadText(const char* path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    // /proc files report a size of 0, so the text is read up to its end and not by size.
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of the first "key : value" line of a /proc file.
std::string ProcValue(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // For "cpu cores\t: 4" the colon is at 10, the name loses its tab and the value is "4".
        // Only the first colon splits, so a value may contain more of them.
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        // The whole name must match. /proc/cpuinfo repeats its keys for each processor, and the
        // first one found wins.
        if (name != key)
            continue;
        size_t start = colon + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        return line.substr(start);
    }
    return std::string();
}

int CountLinesStarting(const std::string& text, const std::string& prefix)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    // rfind with position 0 tries the start of the line only, so this is a prefix test that does
    // not search the rest.
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

}  // namespace

std::optional<std::string> BuildSystemReport()
{
    struct utsname u { };
    if (::uname(&u) != 0)
        return std::nullopt;
    const std::optional<std::string> cpuinfo = ReadText("/proc/cpuinfo");
    const std::optional<std::string> meminfo = ReadText("/proc/meminfo");
    if (!cpuinfo || !meminfo)
        return std::nullopt;

    // Disks through lsblk, with argv (no shell).
    QProcess lsblk;
    // Must be set before start, as the modifier runs in the child between fork and exec.
    lsblk.setChildProcessModifier(platform::RestoreChildSignals);
    lsblk.start(QStringLiteral("lsblk"),
                {QStringLiteral("-o"), QStringLiteral("NAME,SIZE,TYPE,FSTYPE,MOUNTPOINT")});
    // The order matters: an exit code means something only after the process has finished
    // normally. A missing lsblk already fails at waitForStarted. The caller is blocked during both
    // waits, at most 5 and 15 seconds.
    if (!lsblk.waitForStarted(5000) || !lsblk.waitForFinished(15000) ||
        lsblk.exitStatus() != QProcess::NormalExit || lsblk.exitCode() != 0)
        return std::nullopt;
    const std::string disks = lsblk.readAllStandardOutput().toStdString();

    std::ostringstream r;
    r << "System Report\n";
    r << "Generated: "
      << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() << "\n\n";
    r << "Kernel: " << u.sysname << " " << u.release << " " << u.version << " " << u.machine << "\n";
    r << "Host: " << u.nodename << "\n";
    r << "Operating system: " << QSysInfo::prettyProductName().toStdString() << "\n";
    // Some kernels write no "model name" line, so "Processor" is tried next, and then "unknown".
    // The count below is case-sensitive and takes only lines that start with "processor".
    std::string model = ProcValue(*cpuinfo, "model name");
    if (model.empty())
        model = ProcValue(*cpuinfo, "Processor");
    r << "CPU: " << (model.empty() ? std::string("unknown") : model) << ", "
      << CountLinesStarting(*cpuinfo, "processor") << " logical processors\n";
    // The values keep the unit from /proc/meminfo, for example "16384 kB".
    r << "Memory total: " << ProcValue(*meminfo, "MemTotal") << "\n";
    r << "Memory available: " << ProcValue(*meminfo, "MemAvailable") << "\n";
    r << "Swap total: " << ProcValue(*meminfo, "SwapTotal") << "\n\n";
    r << "Disks:\n" << disks << "\n";
    r << "Display:\n";
    // The cast gives null for a plain QCoreApplication and also when no application exists;
    // screens can be asked for only with a QGuiApplication.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        r << "  platform " << QGuiApplication::platformName().toStdString() << "\n";
        for (QScreen* s : QGuiApplication::screens()) {
            char line[256];
            // The temporary string behind c_str() lives until the end of this statement, so the
            // name is still valid while snprintf reads it.
            std::snprintf(line, sizeof line, "  %s: %d x %d pixels, %.0f dpi, %d bits\n",
                          s->name().toStdString().c_str(), s->geometry().width(), s->geometry().height(),
                          s->logicalDotsPerInch(), s->depth());
            r << line;
        }
    } else {
        r << "  none\n";
    }
    r << "\nLibraries:\n";
    // Both calls name the libraries loaded at run time, which may be newer than those used for the
    // build.
    r << "  Qt " << qVersion() << "\n";
    r << "  GNU C library " << gnu_get_libc_version() << "\n";
    return r.str();
}

}  // namespace platform
