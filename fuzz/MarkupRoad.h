#pragma once
// The markup program's application object as the fuzz targets drive it: its program folder
// and key store in the process's own folder, the project roads installed with a scripted
// wizard, and quiet boxes and file dialogs that answer like a cautious user.

#include "markup/model/ProjectLifecycle.h"
#include "markup/model/VidarraApp.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"

#include <memory>
#include <optional>
#include <string>

namespace fuzzsupport {

// Answers No to questions, Cancel where there is no No, OK to plain notes; shows nothing.
class QuietMessageSink : public platform::MessageSink {
public:
    int ShowMessage(const std::string& title, const std::string& text, platform::MsgIcon icon,
                    platform::MsgButtons buttons) override;
    int shown = 0;
};

// The new-project wizard answers the given paths once, the verify page continues.
class ScriptedWizard : public IProjectDialogs {
public:
    std::optional<NewProjectPaths> answer;
    bool NewProjectWizard(int round, NewProjectPaths& paths) override;
    VerifyAnswer VerifyProject(CVidarraDoc& doc) override;
};

// One per process, made at the first call.
struct MarkupRoad {
    MarkupRoad();
    // After each input: the dialogs' queues emptied and the working folder put back (the
    // program's roads change it, and the fuzzer's own paths may be relative).
    void EndInput();
    std::string workingFolder;
    std::unique_ptr<CVidarraApp> app;
    QuietMessageSink sink;
    ScriptedWizard wizard;
    platform::ScriptedDialogProvider files;
};

MarkupRoad& TheMarkupRoad();

}  // namespace fuzzsupport
