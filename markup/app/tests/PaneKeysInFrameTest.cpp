// Keys and clicks in the real main frame with its real panes: each press acts once, wherever
// in a pane the focus is, and the Audio pane's sound cells open their lists.

#include "framework/widgets/MessagesPane.h"
#include "markup/app/MainFrame.h"
#include "markup/app/MainFramePanes.h"
#include "markup/app/MarkupMain.h"
#include "markup/model/SoundList.h"
#include "markup/model/tests/MarkupTestSupport.h"
#include "markup/ui/AudioPane.h"
#include "markup/ui/InputPane.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using markuptest::AddFrames;
using markuptest::Isolated;

class PaneKeysTest : public ::testing::Test, public Isolated {
protected:
    // The program as the user starts it, without a project, then a new one with 100 frames
    // and the Time marker Lick (keyed L) after the Frame marker.
    void SetUp() override
    {
        app = std::make_unique<CVidarraApp>();
        markup_start::InstallFrameSeams(*app, top);
        app->GetSeams().showWelcomeDialog = [] { return WelcomeResult {}; };
        ASSERT_TRUE(app->InitInstance({}));
        main = dynamic_cast<CMainFrame*>(top.get());
        ASSERT_NE(main, nullptr);
        main->activateWindow();
        QApplication::setActiveWindow(main);
        QApplication::processEvents();
        doc = app->OnFileNew();
        ASSERT_NE(doc, nullptr);
        std::vector<int64_t> frames;
        for (int i = 0; i < 100; ++i)
            frames.push_back(1000 * i);
        AddFrames(*doc, frames);
        doc->SetDataEnd(100000);
        auto lick = std::make_unique<CMarker>("Lick", MT_TIME);
        lick->m_key = 'L';
        doc->AppendMarker(std::move(lick));
        BroadcastHint(HINT_DATA_LOADED);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        sink.answers = {platform::IDNO};  // the new project is not saved
        if (top)
            top->close();
        top.reset();
        if (app)
            app->ExitInstance();
        app.reset();
        QApplication::processEvents();
    }
    // The pane on screen, its view laid out.
    QWidget* ShownView(int paneId)
    {
        CZentPane* pane = main->FindPane(paneId);
        if (!pane)
            return nullptr;
        if (!pane->GetDockingPane()->isVisible())
            main->GetCommand(paneId)->trigger();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return pane->GetDockingPane()->isVisible() ? pane->GetClientWindow() : nullptr;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key), mods);
        QApplication::processEvents();
    }
    double Speed() const { return main->GetClock().GetSpeed(); }

    std::unique_ptr<CVidarraApp> app;
    std::unique_ptr<CZentMainFrame> top;
    CMainFrame* main = nullptr;
    CVidarraDoc* doc = nullptr;
};

TEST_F(PaneKeysTest, ArrowsActOnceWhereverTheInputPaneHasTheFocus)
{
    auto* view = dynamic_cast<CInputView*>(ShownView(IDP_INPUT));
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Buttons().size(), 1u);
    // An empty spot: beside or below the mode rows, on nothing that takes the focus itself.
    const QRect group = view->ModeGroup()->geometry();
    QPoint empty(group.left() + 2, group.bottom() + 6);
    if (empty.y() >= view->height())
        empty = QPoint(view->width() - 3, view->height() - 2);
    QWidget* under = view->childAt(empty);
    ASSERT_TRUE(!under || under->focusPolicy() == Qt::NoFocus) << under->metaObject()->className();

    const struct {
        const char* where;
        std::function<void()> focus;
    } places[] = {
        {"an empty spot of the pane", [&] { QTest::mouseClick(view, Qt::LeftButton, {}, empty); }},
        {"a marker button", [&] { view->Buttons()[0]->setFocus(); }},
        {"a mode radio button", [&] { view->ModeButton(1451)->setFocus(); }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        app->SetCurrentTime(20000);
        place.focus();
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            GTEST_SKIP() << "the platform gives no keyboard focus";
        ASSERT_TRUE(view->isAncestorOf(focus) || focus->isAncestorOf(view))
            << focus->metaObject()->className();
        const int frameBefore = app->GetCurrentFrame();

        Key(Qt::Key_Right);
        EXPECT_EQ(app->GetCurrentFrame(), frameBefore + 1);
        Key(Qt::Key_Right);
        EXPECT_EQ(app->GetCurrentFrame(), frameBefore + 2);
        Key(Qt::Key_Left);
        EXPECT_EQ(app->GetCurrentFrame(), frameBefore + 1);

        // Down starts playback at half speed; Up brings it back to 1X.
        ASSERT_DOUBLE_EQ(Speed(), 1.0);
        Key(Qt::Key_Down);
        EXPECT_TRUE(main->IsPlaying());
        EXPECT_DOUBLE_EQ(Speed(), 0.5);
        Key(Qt::Key_Up);
        EXPECT_DOUBLE_EQ(Speed(), 1.0);
        main->ExecuteCommand(IDM_ANIMATE_PAUSE);
        ASSERT_FALSE(main->IsPlaying());
        EXPECT_EQ(doc->GetMarker(1)->GetOccurrenceCount(), 0);
        // The arrows never flip an insert mode.
        EXPECT_EQ(app->GetKeystrokeMode(), IM_FIND);
    }
}

TEST_F(PaneKeysTest, TheAudioPanesSoundCellsOpenTheirListsAndChooseASound)
{
    app->GetSoundList()->LoadDefaults();
    ASSERT_GE(app->GetSoundList()->GetCount(), 3);
    auto* view = dynamic_cast<CAudioView*>(ShownView(IDP_AUDIO));
    ASSERT_NE(view, nullptr);
    CMarker* lick = doc->GetMarker(1);
    const int first = lick->m_sound;
    ASSERT_LT(first + 1, app->GetSoundList()->GetCount());
    const QModelIndex cell = view->Model()->index(1, AC_SOUND - 1);
    auto openList = [&]() -> CZqxComboBox* {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        auto* combo = view->findChild<CZqxComboBox*>();
        return combo && combo->isVisible() && combo->view()->isVisible() ? combo : nullptr;
    };
    auto choose = [&](CZqxComboBox* combo, Qt::Key key) {
        QTest::keyClick(combo->view(), key);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };

    // A click on the cell opens its list at once.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    CZqxComboBox* combo = openList();
    ASSERT_NE(combo, nullptr) << "a click leaves the list shut";
    EXPECT_EQ(combo->currentIndex(), first);
    choose(combo, Qt::Key_Down);
    EXPECT_EQ(lick->m_sound, first + 1);
    EXPECT_EQ(view->Model()->index(1, AC_SOUND - 1).data().toString(),
              QString::fromStdString(app->GetSoundList()->GetName(first + 1)));
    EXPECT_EQ(view->findChild<CZqxComboBox*>(), nullptr) << "the editor stays after the list closed";

    // Alt+Down on the current cell opens the list too, and neither plays nor changes speed.
    view->setFocus();
    view->setCurrentIndex(cell);
    QApplication::processEvents();
    if (QApplication::focusWidget() != view)
        GTEST_SKIP() << "the platform gives no keyboard focus";
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(main->IsPlaying());
    EXPECT_DOUBLE_EQ(Speed(), 1.0);
    combo = openList();
    ASSERT_NE(combo, nullptr) << "Alt+Down leaves the list shut";
    EXPECT_EQ(combo->currentIndex(), first + 1);
    choose(combo, Qt::Key_Up);
    EXPECT_EQ(lick->m_sound, first);

    // Plain Down in the grid is still the document's: playback at half speed.
    view->setFocus();
    QApplication::processEvents();
    Key(Qt::Key_Down);
    EXPECT_TRUE(main->IsPlaying());
    EXPECT_DOUBLE_EQ(Speed(), 0.5);
    main->ExecuteCommand(IDM_ANIMATE_PAUSE);
}

// A toolbar list (speed, loop, marker to find) gives the keyboard back to the view the user was
// in whenever it closes: after a pick with the mouse, after Escape, after a click elsewhere that
// takes no keyboard; to a view on screen when that one has been hidden meanwhile. The next marker
// key codes an occurrence.
TEST_F(PaneKeysTest, AToolbarListThatClosesGivesTheKeyboardBackToTheView)
{
    main->resize(1600, 900);  // every toolbar on screen
    main->UpdateCommandUI();
    QWidget* activity = ShownView(IDP_ACTIVITY);
    ASSERT_NE(activity, nullptr);
    app->SetKeystrokeMode(IM_INSERT);
    CMarker* lick = doc->GetMarker(1);
    auto In = [](const QWidget* view, const QWidget* w) { return w && (w == view || view->isAncestorOf(w)); };
    enum Close { Pick, Escape, ClickElsewhere };
    const struct {
        const char* what;
        QComboBox* combo;
        Close close;
        bool hideAfter;  // the pane the user was in goes behind its auto-hide tab before the pick
    } cases[] = {
        {"speed, picked, from the Activity view", main->GetSpeedCombo(), Pick, false},
        {"loop, picked, from the Activity view", main->GetLoopCombo(), Pick, false},
        {"find, picked, from the Activity view", main->GetFindCombo(), Pick, false},
        {"speed, picked, from the Messages pane hidden since", main->GetSpeedCombo(), Pick, true},
        {"speed, Escape", main->GetSpeedCombo(), Escape, false},
        {"loop, Escape", main->GetLoopCombo(), Escape, false},
        {"find, Escape", main->GetFindCombo(), Escape, false},
        {"speed, Escape, from the Messages pane hidden since", main->GetSpeedCombo(), Escape, true},
        {"speed, a click on the status bar", main->GetSpeedCombo(), ClickElsewhere, false},
        {"loop, a click on the status bar", main->GetLoopCombo(), ClickElsewhere, false},
        {"find, a click on the status bar", main->GetFindCombo(), ClickElsewhere, false},
    };
    int coded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QComboBox* combo = c.combo;
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isEnabled());
        ASSERT_TRUE(combo->isVisible());
        QWidget* view = c.hideAfter ? ShownView(ID_MESSAGES_PANE) : activity;
        ASSERT_NE(view, nullptr);
        view->setFocus();
        QApplication::processEvents();
        if (!QApplication::focusWidget())
            GTEST_SKIP() << "the platform gives no keyboard focus";
        ASSERT_TRUE(In(view, QApplication::focusWidget())) << QApplication::focusWidget()->metaObject()->className();
        if (c.hideAfter) {
            main->AutoHidePane(main->FindPane(ID_MESSAGES_PANE));
            QApplication::processEvents();
            ASSERT_FALSE(view->isVisible());
        }
        combo->setFocus();  // where the press on the list puts it anyway

        // Open the list with the mouse, then close it.
        QTest::mouseClick(combo, Qt::LeftButton);
        QApplication::processEvents();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible()) << "the list did not open";
        const int before = combo->currentIndex();
        const int row = (before + 1) % combo->count();
        // A release right after the opening click belongs to that click; the user's act comes later.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        switch (c.close) {
        case Pick: {
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            QTest::mouseMove(list->viewport(), at);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            break;
        }
        case Escape:
            QTest::keyClick(list, Qt::Key_Escape);
            break;
        case ClickElsewhere: {
            // Through the frame's window, as the windowing system delivers it while a list is open.
            QWidget* bar = main->statusBar();
            const QPoint at = bar->mapTo(main, QPoint(bar->width() / 2, bar->height() / 2));
            ASSERT_NE(main->windowHandle(), nullptr);
            QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
            break;
        }
        }
        for (int i = 0; i < 50 && list->isVisible(); ++i) {
            QTest::qWait(10);
            QApplication::processEvents();
        }
        ASSERT_FALSE(list->isVisible()) << "the list stayed open";
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_EQ(combo->currentIndex(), c.close == Pick ? row : before);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(c.hideAfter ? focus->isVisible() && focus != combo : In(view, focus))
            << "the keyboard is with " << focus->metaObject()->className();

        main->ExecuteCommand(IDM_ANIMATE_PAUSE);
        app->SetCurrentTime(5000 * (coded + 1));
        Key('L');
        EXPECT_EQ(lick->GetOccurrenceCount(), ++coded) << "the marker key coded nothing";
        if (main->IsPlaying())
            main->ExecuteCommand(IDM_ANIMATE_PAUSE);
    }
}

}  // namespace
