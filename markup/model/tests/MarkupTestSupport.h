#pragma once
// Shared pieces of the markup core tests: a private program folder and key store,
// a recording main frame and an application object with an empty document.

#include "markup/model/Marker.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "tools/testsupport/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace markuptest {

// Records every broadcast hint and the playback calls.
class RecordingFrame : public IMarkupFrame {
public:
    std::vector<int> hints;
    int ensureActivePaneCalls = 0;
    bool playing = false;
    int pauseCalls = 0;
    std::vector<double> speeds;

    void BroadcastToPanes(int hint, void*, intptr_t) override { hints.push_back(hint); }
    void EnsureActivePane() override { ++ensureActivePaneCalls; }
    bool IsPlaying() const override { return playing; }
    void OnAnimatePause() override
    {
        ++pauseCalls;
        playing = !playing;
    }
    void SetSpeed(double s) override { speeds.push_back(s); }
};

// Each test gets its own program folder, key store and working directory; the recording
// frame and message sink are installed for the test's lifetime.
class Isolated {
public:
    Isolated() : m_sink(&sink)
    {
        m_cwd = std::filesystem::current_path().string();
        setenv("ZENT_HOME", dir.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (dir.path() + "registry").c_str(), 1);
        platform::Registry::SetRootFolderForTests(dir.path() + "registry/");
        SetMarkupFrame(&frame);
    }
    ~Isolated()
    {
        SetMarkupFrame(nullptr);
        platform::Registry::SetRootFolderForTests("");
        std::error_code ec;
        std::filesystem::current_path(m_cwd, ec);
    }

    testsupport::TempDir dir;
    RecordingFrame frame;
    platform::RecordingMessageSink sink;

private:
    platform::ScopedMessageSink m_sink;
    std::string m_cwd;
};

// Runs a python3 script written into dir and gives its output (stdout and stderr); "skip"
// when python3 or the module the script needs is missing.
inline std::string RunPython(const testsupport::TempDir& dir, const std::string& module,
                             const std::string& script)
{
    // The system's interpreter, where Debian installs the modules, before any other on the path.
    const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (std::system((python + " -c 'import " + module + "' >/dev/null 2>&1").c_str()) != 0)
        return "skip";
    const std::string file = dir.file("check.py");
    if (!testsupport::WriteFileBytes(file, script))
        return "cannot write " + file;
    FILE* p = ::popen((python + " " + file + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        ::pclose(p);
    return out;
}

// Appends a Frame marker with the given frame times (ticks).
inline CMarker* AddFrames(CVidarraDoc& doc, const std::vector<int64_t>& times)
{
    auto m = std::make_unique<CMarker>("Frame Marker", MT_FRAME);
    m->m_startEventId = 244;
    m->m_startTimes = times;
    CMarker* p = doc.AppendMarker(std::move(m));
    doc.BindFrameTimes(p);
    return p;
}

}  // namespace markuptest
