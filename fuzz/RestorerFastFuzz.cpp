// The settings restorer's readers alone, on files in the process's folder (the restorer target
// runs the whole move of an old installation): the configuration's 17 lines with the settings
// file named on line 11, and the settings file's version line. The input is split as there (at
// the first zero byte; without one the settings file is "Version=5"); the version is read from the
// file and from the text, which must agree. A configuration that named no settings file is
// rewritten as the restorer does: 17 lines, line 11 naming the new settings file, which a second
// read finds.
#include "fuzz/FuzzSupport.h"
#include "restorer/Restorer.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct Files {
    std::string config, settings, rewritten;
};

const Files& TheFiles()
{
    static const Files files {fuzzsupport::ProcessFolder() + "Config.txt",
                              fuzzsupport::ProcessFolder() + "Settings.txt",
                              fuzzsupport::ProcessFolder() + "NewConfig.txt"};
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Files& files = TheFiles();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const std::string config = bytes.substr(0, zero);
    const std::string settings = zero == std::string::npos ? "Version=5\n" : bytes.substr(zero + 1);
    FUZZ_CHECK(fuzzsupport::WriteBytes(files.config, config));
    FUZZ_CHECK(fuzzsupport::WriteBytes(files.settings, settings));

    // The run reads the version from the text it holds; it must agree with a read of the file.
    if (std::FILE* f = std::fopen(files.settings.c_str(), "r")) {
        FUZZ_CHECK(restorer::ReadSettingsVersion(f) == restorer::SettingsVersionOf(settings));
        std::fclose(f);
    }

    restorer::ConfigLines lines;
    if (restorer::ReadConfigLines(files.config, lines)) {
        FUZZ_CHECK(!lines[restorer::kSettingsFileLine - 1].empty());
        return 0;
    }
    lines[restorer::kSettingsFileLine - 1] = "Settings File=" + files.settings;
    std::string error;
    FUZZ_CHECK(restorer::WriteConfigFile(files.rewritten, lines, error));
    const std::string written = fuzzsupport::ReadBytes(files.rewritten);
    FUZZ_CHECK(written.rfind("Version=2\n", 0) == 0);
    size_t count = 0, start = 0, longest = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\n')
            continue;
        longest = std::max(longest, i + 1 - start);
        if (++count == restorer::kSettingsFileLine)
            FUZZ_CHECK(written.substr(start, i - start) == "Settings File=" + files.settings);
        start = i + 1;
    }
    FUZZ_CHECK(count == restorer::kConfigLineCount && start == written.size());

    // A second run finds the settings file named, where no line is longer than a read (2999
    // characters, as fgets reads them: a longer one takes two of the 17).
    if (longest > 2999)
        return 0;
    restorer::ConfigLines again;
    FUZZ_CHECK(restorer::ReadConfigLines(files.rewritten, again));
    FUZZ_CHECK(again[restorer::kSettingsFileLine - 1] == files.settings);
    return 0;
}
