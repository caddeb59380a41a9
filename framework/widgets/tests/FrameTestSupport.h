/*
 * Supplies a countable pane, a frame that can build such panes by kind, and an environment that
 * keeps each test's files apart. A FrameEnv has to exist before the frame, since it sets the
 * folders through environment variables. The frame then builds its default panes or recreates them
 * from a layout, and the public counters tell a test which of the two happened. Pump lets queued
 * window events finish before the result is checked.
 */
#pragma once
// A small frame and pane for the frame, layout and messages-pane tests.
#include "framework/base/ZentLog.h"
#include "framework/widgets/MessagesPane.h"
#include "framework/widgets/ZentMainFrame.h"
#include "tools/testsupport/TempDir.h"

#include <QApplication>
#include <QLabel>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace frametest {

struct Hint {
    CZentPane* sender;
    int hint;
    intptr_t extra;
};

class TestPane : public CZentPane {
public:
    TestPane(int kind, const QString& title, bool withOptions = false) : CZentPane(kind), m_title(title)
    {
        // Without an options object a pane gets no node of its own in a saved layout, so both
        // sorts are needed.
        if (withOptions)
            m_pOptions = std::make_unique<Options>();
    }
    ~TestPane() override { ++Destroyed(); }
    QString GetTitle() const override { return m_title; }
    QWidget* CreateClientWindow(QWidget* parent) override
    {
        ++clientsCreated;
        auto* label = new QLabel(m_title, parent);
        // A plain label takes no focus by default; this lets the pane's client be focused by click
        // or Tab.
        label->setFocusPolicy(Qt::StrongFocus);
        return label;
    }
    void OnBroadcast(CZentPane* sender, int hint, intptr_t extra) override
    {
        hints.push_back({sender, hint, extra});
        CZentPane::OnBroadcast(sender, hint, extra);
    }
    bool IsRelevant() const override { return relevant; }
    void SetViewClass(const CZentViewClass* vc) { m_pViewClass = vc; }

    // One count for the whole process, carried from test to test, so compare it before and after.
    static int& Destroyed()
    {
        static int n = 0;
        return n;
    }

    std::vector<Hint> hints;
    int clientsCreated = 0;
    bool relevant = true;

private:
    QString m_title;
};

// Kinds 1..3 are test panes, 46063 the messages pane; anything else is unknown.
class TestFrame : public CZentMainFrame {
public:
    TestFrame() : CZentMainFrame(128) { }
    int CreateToolbars() override { return toolbarsResult; }
    void CreateDefaultLayout(bool) override
    {
        ++defaultLayouts;
        // On a fresh frame this order gives Alpha docking id 101 and Beta 102, which tests rely
        // on.
        AddPane(new TestPane(1, "Alpha", true), 0);
        AddPane(new TestPane(2, "Beta"), 1);
    }
    std::unique_ptr<CZentPane> CreatePaneById(int kind, int) override
    {
        switch (kind) {
        case 1:
            return std::make_unique<TestPane>(1, "Alpha", true);
        case 2:
            return std::make_unique<TestPane>(2, "Beta");
        case 3:
            return std::make_unique<TestPane>(3, "Gamma");
        case ID_MESSAGES_PANE:
            return std::make_unique<CMessagesPane>();
        default:
            return nullptr;
        }
    }
    // Appends instead of replacing, so a second call shows up as a doubled line.
    void AddDefaultTools() override { SetToolsText(GetToolsText() + "Default tool\n"); }

    // Null when the pane is absent or is not a TestPane, such as the messages pane.
    TestPane* Pane(int kind) const { return dynamic_cast<TestPane*>(FindPane(kind)); }

    int toolbarsResult = 0;
    int defaultLayouts = 0;
};

// Gives each test its own program folder and key store.
class FrameEnv {
public:
    FrameEnv()
    {
        setenv("ZENT_HOME", dir.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (dir.path() + "registry").c_str(), 1);
    }
    testsupport::TempDir dir;
};

// Lets queued events (dock visibility, posted messages) run.
inline void Pump(int rounds = 5)
{
    // Handling one event may queue another, hence several rounds.
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents();
}

}  // namespace frametest
