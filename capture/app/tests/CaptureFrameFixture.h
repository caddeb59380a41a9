#pragma once
// What the capture frame's tests share: a program folder and key store of the test's own, an
// empty log store, a recording message sink, and the frame built over the synthetic camera.
#include "capture/app/MainFrame.h"
#include "capture/model/CaptureLog.h"
#include "capture/ui/CapturePanes.h"
#include "framework/base/ZentLog.h"
#include "framework/widgets/MessagesPane.h"
#include "platform/MessageSink.h"
#include "platform/tracker/SyntheticCamera.h"
#include "tools/testsupport/TempDir.h"
#include "tools/testsupport/WaitFor.h"

#include <gtest/gtest.h>

#include <QSize>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace capturetest {

using testsupport::WaitFor;

// The codes in the log store, oldest first.
inline std::vector<std::string> StoreCodes()
{
    std::vector<std::string> out;
    const ZentLog& log = ZentLog::Instance();
    for (int i = 0; i <= log.GetCounter(); ++i)
        out.push_back(log.GetCode(i));
    return out;
}

inline bool Logged(const std::string& code)
{
    const ZentLog& log = ZentLog::Instance();
    for (int i = 0; i <= log.GetCounter(); ++i)
        if (log.GetCode(i) == code)
            return true;
    return false;
}

// The rows the messages pane shows, as "code message".
inline std::vector<std::string> PaneRows(CMainFrame& frame)
{
    std::vector<std::string> out;
    auto* pane = dynamic_cast<CMessagesPane*>(frame.FindPane(IDP_CAPTURE_MESSAGES));
    if (!pane || !pane->GetControl())
        return out;
    const CLogMessagesModel* m = pane->GetControl()->Model();
    for (int r = 0; r < m->rowCount(); ++r)
        out.push_back(m->data(m->index(r, 1), Qt::DisplayRole).toString().toStdString() + " " +
                      m->data(m->index(r, 2), Qt::DisplayRole).toString().toStdString());
    return out;
}

// Looks at the frame at the moment a box comes up, as the user sees it behind the box.
class LookingSink : public platform::MessageSink {
public:
    std::function<void(const std::string& text)> look;
    std::vector<std::string> texts;
    int ShowMessage(const std::string&, const std::string& text, platform::MsgIcon, platform::MsgButtons) override
    {
        texts.push_back(text);
        if (look)
            look(text);
        return platform::IDOK;
    }
};

class CaptureFrameFixture : public ::testing::Test {
protected:
    CaptureFrameFixture()
    {
        // The data folder ("~/ZentorData/") of a start without a recording folder lies here too.
        if (const char* h = std::getenv("HOME"))
            m_savedHome = h;
        setenv("HOME", home.path().c_str(), 1);
        setenv("ZENT_HOME", home.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (home.path() + "registry").c_str(), 1);
        ZentLog::Instance().Clear();
    }
    // The capture log is one for the process; its file lies in this test's folder.
    ~CaptureFrameFixture() override
    {
        CCaptureLog::Instance().Close();
        if (m_savedHome)
            setenv("HOME", m_savedHome->c_str(), 1);
        else
            unsetenv("HOME");
    }

    // The frame's services: this test's folder as the program's, and the synthetic camera.
    CMainFrame::Services Services() const
    {
        CMainFrame::Services s;
        s.programFolder = home.path();
        s.makeCamera = []() -> std::unique_ptr<platform::ICameraSource> {
            return std::make_unique<platform::SyntheticCamera>();
        };
        return s;
    }

    // Creates the frame and shows it, at `size` when one is given.
    static std::unique_ptr<CMainFrame> ShowFrame(const CMainFrame::Services& s, QSize size = {})
    {
        auto frame = std::make_unique<CMainFrame>(s);
        EXPECT_EQ(frame->Create(), 0);
        if (size.isValid())
            frame->resize(size);
        frame->show();
        return frame;
    }
    // ...and runs its start-up sequence: camera, graph and timers.
    static std::unique_ptr<CMainFrame> StartFrame(const CMainFrame::Services& s, QSize size = {})
    {
        auto frame = ShowFrame(s, size);
        EXPECT_TRUE(frame->RunStartupSequence());
        return frame;
    }
    std::unique_ptr<CMainFrame> StartFrame(QSize size = {}) const { return StartFrame(Services(), size); }

    std::optional<std::string> m_savedHome;
    testsupport::TempDir home;
    platform::RecordingMessageSink sink;
    platform::ScopedMessageSink scoped {&sink};
};

}  // namespace capturetest
