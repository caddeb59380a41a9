// Keys that reach a pane's frame go to its view once, whether the view takes them or not.
#include "framework/widgets/tests/FrameTestSupport.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

namespace {

using namespace frametest;

// A view that ignores every key, as views ignore keys they do not map and all key releases.
class IgnoringView : public QWidget, public CZentView {
public:
    explicit IgnoringView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        ++presses;
        e->ignore();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        ++releases;
        e->ignore();
    }
};

const CZentViewClass kIgnoringViewClass = {"IgnoringView",
                                           [](QWidget* p) -> QWidget* { return new IgnoringView(p); }};

// Counts the keys that reach a widget, whoever handles them.
class KeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

TEST(PaneKeys, AKeyTheViewIgnoresReachesItOnceAndGoesOnToTheFrame)
{
    FrameEnv env;
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    auto* pane = new TestPane(3, "Gamma");
    pane->SetViewClass(&kIgnoringViewClass);
    frame.AddPane(pane, 3);
    frame.show();
    Pump();
    auto* view = dynamic_cast<IgnoringView*>(pane->GetClientWindow());
    ASSERT_NE(view, nullptr);
    QWidget* paneFrame = pane->GetFrameWindow();
    // After a modal dialog the focus lands on the pane's frame, not on its view.
    paneFrame->setFocus();
    KeyCounter atTheMainFrame;
    frame.installEventFilter(&atTheMainFrame);

    for (const auto& [key, text] : {std::pair {Qt::Key_X, "x"}, std::pair {Qt::Key_F9, ""}}) {
        SCOPED_TRACE(text);
        view->presses = view->releases = 0;
        atTheMainFrame.presses = 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(paneFrame, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(paneFrame, &release);
        EXPECT_EQ(view->presses, 1);
        EXPECT_EQ(view->releases, 1);
        // The key the view left goes on up to the main frame, once.
        EXPECT_EQ(atTheMainFrame.presses, 1);
    }
    frame.removeEventFilter(&atTheMainFrame);
}

}  // namespace
