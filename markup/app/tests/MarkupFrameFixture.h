#pragma once
// The markup program started as the user starts it (real main frame, real panes, offscreen) in
// a home folder of its own with a sample recording; Dialogs answers the new-project wizard.

#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/app/MarkupMain.h"
#include "markup/model/LoaderNEX.h"
#include "markup/model/ProjectLifecycle.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "tools/makesample/SampleRecording.h"
#include "tools/testsupport/TempDir.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

template <typename Dialogs> class MarkupFrameTest : public ::testing::Test {
protected:
    MarkupFrameTest() : m_oldCwd(std::filesystem::current_path())
    {
        setenv("ZENT_HOME", home.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (home.path() + "registry").c_str(), 1);
        std::filesystem::current_path(home.path());
        folder = home.path() + "sample";
        sample::Options options;
        options.seconds = 4.0;
        std::string error;
        EXPECT_TRUE(sample::WriteSampleRecording(folder, options, &error)) << error;
        project = folder + "/sample.vkj";
        RegisterDataLoaders();
        SetProjectDialogs(&wizard);
    }
    ~MarkupFrameTest() override
    {
        Stop();
        SetProjectDialogs(nullptr);
        std::filesystem::current_path(m_oldCwd);
    }

    static void Pump(int rounds = 10)
    {
        for (int i = 0; i < rounds; ++i)
            QApplication::processEvents();
    }

    // Starts the program as from the command line (args: the project, or none); adjust may set
    // start-up seams of its own first.
    void Start(const std::vector<std::string>& args = {},
               const std::function<void(CVidarraApp::Seams&)>& adjust = {})
    {
        app = std::make_unique<CVidarraApp>();
        app->m_doLatencyCorrection = false;
        markup_start::InstallFrameSeams(*app, frame);
        InstallProjectRoads(*app);
        if (adjust)
            adjust(app->GetSeams());
        ASSERT_TRUE(app->InitInstance(args));
        ASSERT_NE(Frame(), nullptr);
        Pump();
    }
    void Stop()
    {
        if (!app)
            return;
        sink.answers = {platform::IDNO};  // unsaved work is not saved
        if (frame)
            frame->close();
        frame.reset();
        app->ExitInstance();
        app.reset();
    }

    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(frame.get()); }
    // File > Open of path, as chosen in the file dialog: the open document, or null.
    CVidarraDoc* OpenThroughFileMenu(const std::string& path)
    {
        files.fileAnswers.push_back(path);
        Frame()->ExecuteCommand(IDM_FILE_OPEN);
        Pump();
        return app->GetDocument();
    }
    template <typename View> View* ViewOf(int paneId) const
    {
        CZentPane* pane = frame->FindPane(paneId);
        return pane ? dynamic_cast<View*>(pane->GetClientWindow()) : nullptr;
    }
    std::string LastMessage() const { return sink.shown.empty() ? "" : sink.shown.back().text; }

    testsupport::TempDir home;
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink sinkScope {&sink};
    platform::ScriptedDialogProvider files;
    platform::ScopedDialogProvider filesScope {&files};
    Dialogs wizard;
    std::string folder, project;
    std::unique_ptr<CVidarraApp> app;
    std::unique_ptr<CZentMainFrame> frame;

private:
    std::filesystem::path m_oldCwd;
};
