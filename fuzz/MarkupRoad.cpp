#include "fuzz/MarkupRoad.h"

#include "framework/base/ZentLog.h"
#include "fuzz/FuzzSupport.h"
#include "markup/model/LoaderNEX.h"
#include "platform/Registry.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fuzzsupport {

namespace {

// The log keeps its newest entries in a ring whose texts keep the room of the longest message
// each slot held. Filled once with messages of the longest length, it no longer allocates as
// inputs log: libFuzzer takes memory an input keeps for a leak and runs the input again.
void FillLogRing()
{
    const std::string longest(ZentLog::kMessageSize - 1, '-');
    for (int i = 0; i < ZentLog::kCapacity; ++i)
        ZENT_LOG("%s", longest.c_str());
}

}  // namespace

int QuietMessageSink::ShowMessage(const std::string&, const std::string&, platform::MsgIcon,
                                  platform::MsgButtons buttons)
{
    ++shown;
    switch (buttons) {
    case platform::MsgButtons::YesNo:
    case platform::MsgButtons::YesNoCancel:
    case platform::MsgButtons::YesNoAllCancel:
        return platform::IDNO;
    case platform::MsgButtons::OkCancel:
    case platform::MsgButtons::RetryCancel:
        return platform::IDCANCEL;
    case platform::MsgButtons::Ok:
        break;
    }
    return platform::IDOK;
}

bool ScriptedWizard::NewProjectWizard(int, NewProjectPaths& paths)
{
    if (!answer)
        return false;
    paths = *answer;
    answer.reset();
    return true;
}

VerifyAnswer ScriptedWizard::VerifyProject(CVidarraDoc&) { return VerifyAnswer::Continue; }

MarkupRoad::MarkupRoad()
{
    std::setlocale(LC_NUMERIC, "C");
    std::error_code ec;
    workingFolder = std::filesystem::current_path(ec).string();
    const std::string& folder = ProcessFolder();
    const std::string home = folder + "home/";
    ::mkdir(home.c_str(), 0700);
    setenv("ZENT_HOME", home.c_str(), 1);
    setenv("ZENT_REGISTRY_ROOT", (folder + "registry").c_str(), 1);
    platform::Registry::SetRootFolderForTests(folder + "registry/");
    platform::SetMessageSink(&sink);
    platform::SetDialogProvider(&files);
    SetProjectDialogs(&wizard);
    app = std::make_unique<CVidarraApp>();
    InstallProjectRoads(*app);
    RegisterDataLoaders();
    app->m_doLatencyCorrection = false;
    FillLogRing();
}

void MarkupRoad::EndInput()
{
    files.fileAnswers.clear();
    files.folderAnswers.clear();
    files.colorAnswers.clear();
    files.calls.clear();
    wizard.answer.reset();
    std::error_code ec;
    std::filesystem::current_path(workingFolder, ec);
}

MarkupRoad& TheMarkupRoad()
{
    static MarkupRoad* road = new MarkupRoad();  // lives as long as the process
    return *road;
}

}  // namespace fuzzsupport
