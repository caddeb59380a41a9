// The settings restorer over an old installation whose configuration and settings files are
// the input (split at the first zero byte; without one the settings file is "Version=5"). The
// run must succeed, and a configuration that named no settings file comes out with 17 lines,
// line 11 naming the new settings file.
#include "fuzz/FuzzSupport.h"
#include "restorer/Restorer.h"

#include <filesystem>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    const std::string root = fuzzsupport::ProcessFolder() + "restorer/";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root + "old", ec);
    fs::create_directories(root + "program", ec);
    fs::create_directories(root + "data", ec);

    restorer::RestorerPaths paths;
    paths.oldConfig = root + "old/Config.txt";
    paths.newConfig = root + "program/Config.txt";
    paths.oldSettings = root + "old/Settings.txt";
    paths.newSettings = root + "data/Settings.txt";
    paths.oldBackground4 = root + "old/Bgr.bin";
    paths.oldBackground3 = root + "n1_mask.bin";
    paths.newBackground = root + "data/Settings.bin";

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const std::string config = bytes.substr(0, zero);
    const std::string settings = zero == std::string::npos ? "Version=5\n" : bytes.substr(zero + 1);
    FUZZ_CHECK(fuzzsupport::WriteBytes(paths.oldConfig, config));
    FUZZ_CHECK(fuzzsupport::WriteBytes(paths.oldSettings, settings));
    FUZZ_CHECK(fuzzsupport::WriteBytes(paths.oldBackground4, "4"));
    FUZZ_CHECK(fuzzsupport::WriteBytes(paths.oldBackground3, "3"));

    restorer::ConfigLines held;
    const bool named = restorer::ReadConfigLines(paths.oldConfig, held);

    std::ostringstream out, err;
    FUZZ_CHECK(restorer::RestoreCaptureFiles(paths, out, err) == 0);
    FUZZ_CHECK(!restorer::RestorerFileExists(paths.oldConfig));
    const std::string written = fuzzsupport::ReadBytes(paths.newConfig);
    if (named) {
        FUZZ_CHECK(written == config);
        FUZZ_CHECK(!restorer::RestorerFileExists(paths.newSettings));
        return 0;
    }
    FUZZ_CHECK(fuzzsupport::ReadBytes(paths.newSettings) == settings);
    FUZZ_CHECK(written.rfind("Version=2\n", 0) == 0);
    size_t lines = 0, start = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] != '\n')
            continue;
        if (++lines == restorer::kSettingsFileLine)
            FUZZ_CHECK(written.substr(start, i - start) == "Settings File=" + paths.newSettings);
        start = i + 1;
    }
    FUZZ_CHECK(lines == restorer::kConfigLineCount && start == written.size());

    // Nothing is left to do: a second run changes nothing.
    FUZZ_CHECK(restorer::RestoreCaptureFiles(paths, out, err) == 0);
    FUZZ_CHECK(fuzzsupport::ReadBytes(paths.newConfig) == written);
    return 0;
}
