/*
 * Builds the viewer's main window and carries calls both ways between its widgets and the
 * document. Buttons and menu items call the On... handlers, which change the document or the
 * settings; the document reports back through the VistrelFrameLink overrides, which fill the
 * readouts, the mode text, the chart and the view. The document, the view and the frame are all
 * given the same settings object, so option changes are written into it before anything is
 * redrawn. The constructor must finish the docked widgets before the document reports anything,
 * because the overrides use them without a null check.
 */
#include "viewer/MainFrame.h"

#include "framework/widgets/AppPrinter.h"
#include "platform/MessageSink.h"
#include "viewer/OptionsDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace vistrel {
namespace {

QLineEdit* Readout(QWidget* parent)
{
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(70);
    return e;
}

// The right and bottom edges are exclusive. QRect::right() is left + width - 1, so a screen at 0
// that is 1920 wide would give 1919 there, while this gives 1920.
ScreenArea Area(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

}  // namespace

// Only lays out the widgets. Their signals are connected and the check boxes set by CMainFrame,
// which reaches them through the public pointers.
CControlDlg::CControlDlg(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    connectButton = new QPushButton(QStringLiteral("Connect"), this);
    pauseButton = new QPushButton(QStringLiteral("Pause"), this);
    eraseButton = new QPushButton(QStringLiteral("Erase"), this);
    layout->addWidget(connectButton);
    layout->addWidget(pauseButton);
    layout->addWidget(eraseButton);

    auto* modeGroup = new QGroupBox(QStringLiteral("Mode"), this);
    auto* modeLayout = new QVBoxLayout(modeGroup);
    modeText = new QLabel(QStringLiteral("Undetermined"), modeGroup);
    modeLayout->addWidget(modeText);
    layout->addWidget(modeGroup);

    auto* form = new QFormLayout();
    x = Readout(this);
    y = Readout(this);
    // Kept as a member, unlike the other row labels, because UpdateModeTexts switches it between
    // "X2 :" and "Motion :".
    secondLabel = new QLabel(QStringLiteral("Motion :"), this);
    second = Readout(this);
    y2 = Readout(this);
    x3 = Readout(this);
    y3 = Readout(this);
    form->addRow(QStringLiteral("X :"), x);
    form->addRow(QStringLiteral("Y :"), y);
    form->addRow(secondLabel, second);
    form->addRow(QStringLiteral("Y2 :"), y2);
    form->addRow(QStringLiteral("X3 :"), x3);
    form->addRow(QStringLiteral("Y3 :"), y3);
    layout->addLayout(form);

    optionsButton = new QPushButton(QStringLiteral("Options..."), this);
    layout->addWidget(optionsButton);
    fitToWindow = new QCheckBox(QStringLiteral("Fit to Window"), this);
    autoScrolling = new QCheckBox(QStringLiteral("Auto-Scrolling"), this);
    drawArrows = new QCheckBox(QStringLiteral("Draw Arrows"), this);
    layout->addWidget(fitToWindow);
    layout->addWidget(autoScrolling);
    layout->addWidget(drawArrows);
    layout->addStretch(1);
}

CMainFrame::CMainFrame(VistrelSettings& settings, QWidget* parent)
    : QMainWindow(parent),
      m_settings(settings),
      m_doc(settings)
{
    setWindowTitle(QStringLiteral("Untitled - Vistrel"));
    m_doc.SetFrame(this);
    m_view = new CVistrelView(m_doc, m_settings, this);
    setCentralWidget(m_view);

    // Made without a parent, as is the control bar below; QDockWidget::setWidget makes the dock
    // its parent, which then deletes it.
    m_motion = new CMotionLevelWnd(settings.MotionLevelLineColor, settings.MotionLevelGridColor,
                                   settings.MotionLevelBkColor, settings.MotionRangeSecs);
    m_motionBar = new QDockWidget(QStringLiteral("Motion Level Window"), this);
    m_motionBar->setObjectName(QStringLiteral("MotionLevel"));
    m_motionBar->setWidget(m_motion);
    m_motion->setMinimumHeight(120);
    addDockWidget(Qt::BottomDockWidgetArea, m_motionBar);
    resizeDocks({m_motionBar}, {220}, Qt::Vertical);

    m_control = new CControlDlg();
    m_controlBar = new QDockWidget(QStringLiteral("Control"), this);
    m_controlBar->setObjectName(QStringLiteral("Control"));
    m_controlBar->setWidget(m_control);
    addDockWidget(Qt::LeftDockWidgetArea, m_controlBar);
    resizeDocks({m_controlBar}, {150}, Qt::Horizontal);
    // Gives both bottom corners to the bottom dock area, so the motion chart spans the full width
    // and the control bar ends above it.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);

    // The boxes are set before their toggled signals are connected, so the handlers do not run,
    // and do not write to the settings or repaint, during construction.
    m_control->fitToWindow->setChecked(settings.FitToWindow);
    m_control->autoScrolling->setChecked(settings.AutoScroll);
    m_control->autoScrolling->setEnabled(!settings.FitToWindow);
    m_control->drawArrows->setChecked(settings.DrawArrows);

    connect(m_control->connectButton, &QPushButton::clicked, this, &CMainFrame::OnConnect);
    connect(m_control->pauseButton, &QPushButton::clicked, this, &CMainFrame::OnPause);
    connect(m_control->eraseButton, &QPushButton::clicked, this, [this] { m_doc.ClearTails(); });
    connect(m_control->optionsButton, &QPushButton::clicked, this, &CMainFrame::OnOptions);
    // Fitting to the window makes scrolling pointless, so the other box is greyed out, but its
    // tick and AutoScroll keep their values for when fitting is turned off. The setting is stored
    // first, then the pens are rebuilt, and the repaint comes last so that it uses both.
    connect(m_control->fitToWindow, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.FitToWindow = on;
        m_control->autoScrolling->setEnabled(!on);
        m_view->CreatePens();
        m_view->viewport()->update();
    });
    connect(m_control->autoScrolling, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.AutoScroll = on; });
    connect(m_control->drawArrows, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.DrawArrows = on; });

    // Needs the view and both dock bars to exist: it connects to m_view and takes the docks'
    // toggle actions.
    BuildMenus();

    // A placement saved on a screen that is gone comes back on one that is there.
    std::vector<ScreenArea> screens;  // the primary screen first
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back(Area(screen->availableGeometry()));
    const WindowPlacementValues p = OntoScreens(LoadWindowPlacement(), screens);
    // The default rectangle is 780 x 580; the control bar's column and the motion chart's
    // minimum heights make the first window 780 x 643 (Qt keeps a window at its minimum size).
    setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
}

// Covers a frame destroyed without a close event. After a normal close this writes nothing, as
// SavePlacement has already run.
CMainFrame::~CMainFrame() { (void)SavePlacement(); }

// Searches recursively, so it also finds the actions owned by menus and dock widgets. An action
// without data reads as 0, so 0 cannot serve as an id. Returns null when no action carries the id.
QAction* CMainFrame::action(int id) const
{
    for (QAction* a : findChildren<QAction*>())
        if (a->data().toInt() == id)
            return a;
    return nullptr;
}

void CMainFrame::BuildMenus()
{
    // The id goes into the action's data, which is where action() looks for it.
    auto add = [this](QMenu* menu, const QString& text, int id) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* connectAction = add(file, QStringLiteral("Connect"), ID_CONNECT);
    connectAction->setStatusTip(QStringLiteral("Connect to receive Zentor data stream"));
    connect(connectAction, &QAction::triggered, this, &CMainFrame::OnConnect);
    file->addSeparator();
    QAction* print = add(file, QStringLiteral("&Print..."), 57607);
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, m_view, &CVistrelView::OnFilePrint);
    connect(add(file, QStringLiteral("Print Pre&view"), 57609), &QAction::triggered, this,
            &CMainFrame::OnFilePrintPreview);
    connect(add(file, QStringLiteral("P&rint Setup..."), 57606), &QAction::triggered, this,
            [this] { RunPrintSetup(this); });
    file->addSeparator();
    QAction* exitAction = add(file, QStringLiteral("E&xit"), 57665);
    // Leaves through close(), so closeEvent saves the placement and stops the timer just as the
    // window's own close button does.
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    QToolBar* toolbar = addToolBar(QStringLiteral("Default"));
    toolbar->setObjectName(QStringLiteral("Default"));
    QAction* toolbarAction = toolbar->toggleViewAction();
    toolbarAction->setText(QStringLiteral("&Toolbar"));
    viewMenu->addAction(toolbarAction);
    QAction* controlView = m_controlBar->toggleViewAction();
    controlView->setText(QStringLiteral("Control View"));
    controlView->setData(ID_VIEW_CONTROL);
    viewMenu->addAction(controlView);
    // The dock's own action follows its visibility, so the menu's check mark stays right when
    // UpdateModeTexts shows or hides the chart.
    QAction* motionView = m_motionBar->toggleViewAction();
    motionView->setText(QStringLiteral("&Motion Level View"));
    motionView->setData(ID_VIEW_MOTION);
    motionView->setStatusTip(QStringLiteral("Shows/Hides Motion Level View"));
    viewMenu->addAction(motionView);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    connect(add(tools, QStringLiteral("&Customize..."), 200), &QAction::triggered, this,
            &CMainFrame::OnCustomize);
    QAction* options = add(tools, QStringLiteral("Options..."), ID_OPTIONS);
    options->setStatusTip(QStringLiteral("Show options dialog"));
    connect(options, &QAction::triggered, this, &CMainFrame::OnOptions);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = add(help, QStringLiteral("&About Vistrel..."), ID_APP_ABOUT);
    // The inner arg calls give "Version 2.0.3". __DATE__ is the day this source was compiled, so
    // it does not move when only other sources are rebuilt.
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(
            this, QStringLiteral("About Vistrel"),
            QStringLiteral("Vistrel %1\n(built %2).")
                .arg(QStringLiteral("Version %1.%2.%3").arg(2).arg(0).arg(3), QStringLiteral(__DATE__)));
    });

    m_toolbar = toolbar;
    // Parallel to m_toolbarShown: index i in one belongs to index i in the other, so both must be
    // changed together and keep the same length.
    m_toolbarActions = {print, nullptr, options, about};
    m_toolbarShown = {true, true, true, true};
    RebuildToolbar();
}

// clear() takes the actions off the bar without deleting them, so the menus' actions can be added
// again. With entry 2 hidden, the bar becomes print, separator, about.
void CMainFrame::RebuildToolbar()
{
    m_toolbar->clear();
    for (size_t i = 0; i < m_toolbarActions.size(); ++i) {
        if (!m_toolbarShown[i])
            continue;
        if (m_toolbarActions[i])
            m_toolbar->addAction(m_toolbarActions[i]);
        else
            m_toolbar->addSeparator();
    }
}

// Each tick changes the toolbar at once, so the dialog has only a Close button and nothing to
// cancel.
void CMainFrame::OnCustomize()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("Customize"));
    auto* layout = new QVBoxLayout(&dlg);
    layout->addWidget(new QLabel(QStringLiteral("Buttons on the \"Default\" toolbar:"), &dlg));
    std::vector<QCheckBox*> boxes;
    for (size_t i = 0; i < m_toolbarActions.size(); ++i) {
        QString text = m_toolbarActions[i] ? m_toolbarActions[i]->text() : QStringLiteral("Separator");
        // Turns the menu text into a plain label: "&Print..." becomes "Print".
        text.remove(QLatin1Char('&'));
        if (text.endsWith(QStringLiteral("...")))
            text.chop(3);
        auto* box = new QCheckBox(text, &dlg);
        box->setChecked(m_toolbarShown[i]);
        // The index is captured by value because the loop variable is gone by the time a box is
        // toggled. The connection ends with the box, when the dialog is destroyed.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            m_toolbarShown[i] = on;
            RebuildToolbar();
        });
        layout->addWidget(box);
        boxes.push_back(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    // Set before exec(), which blocks until the dialog closes, and cleared right after, since the
    // dialog lives on this stack frame and the pointer would dangle.
    m_customize = &dlg;
    dlg.exec();
    m_customize = nullptr;
}

// OnPause is a toggle, so calling it while already paused would resume the polling; hence the
// test. Going through it rather than the document keeps the button's text right. Nothing here
// resumes the polling afterwards.
void CMainFrame::OnFilePrintPreview()
{
    // The polling stops while the preview is up, as the Pause button does.
    if (!m_doc.paused())
        OnPause();
    m_view->OnFilePrintPreview();
}

void CMainFrame::OnConnect()
{
    // Asks the window system for the keys held right now, rather than those of the last event Qt
    // handled. The document gets them in the order Ctrl, Alt, Shift.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    m_doc.OnConnect(mods & Qt::ControlModifier, mods & Qt::AltModifier, mods & Qt::ShiftModifier);
    ConnectionChanged();
}

// Takes the text from the document's state rather than from what was clicked, so a connection
// attempt that fails leaves "Connect", and repeated calls do no harm.
void CMainFrame::ConnectionChanged()
{
    const QString text = m_doc.connected() ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    m_control->connectButton->setText(text);
    if (QAction* a = action(ID_CONNECT))
        a->setText(text);
}

void CMainFrame::OnPause()
{
    m_doc.TogglePaused();
    m_control->pauseButton->setText(m_doc.paused() ? QStringLiteral("Resume") : QStringLiteral("Pause"));
}

void CMainFrame::OnOptions()
{
    // The dialog works on a copy, so m_settings changes only through the callback into
    // ApplyOptions. The time range is read from the chart, so the dialog shows the one actually in
    // use.
    VistrelSettings shown = m_settings;
    shown.MotionRangeSecs = m_motion->timeRange();
    COptionsDlg dlg(
        shown, [this](const VistrelSettings& values) { ApplyOptions(values); }, this);
    dlg.exec();
}

void CMainFrame::ApplyOptions(const VistrelSettings& values)
{
    // The check boxes of the control bar are not in the dialog: keep them as they are.
    const bool fit = m_settings.FitToWindow, scroll = m_settings.AutoScroll, arrows = m_settings.DrawArrows;
    // Overwrites the caller's own settings object, as m_settings is a reference. This replaces the
    // three check box values too, which is why they were saved above and are put back below.
    m_settings = values;
    m_settings.FitToWindow = fit;
    m_settings.AutoScroll = scroll;
    m_settings.DrawArrows = arrows;
    m_motion->SetBkColor(values.MotionLevelBkColor);
    m_motion->SetLineColor(values.MotionLevelLineColor);
    m_motion->SetGridColor(values.MotionLevelGridColor);
    m_motion->SetTimeRange(values.MotionRangeSecs);
    m_view->CreatePens();
    m_view->viewport()->update();
}

void CMainFrame::RefreshControl()
{
    m_control->x->setText(QString::number(m_x));
    m_control->y->setText(QString::number(m_y));
    m_control->second->setText(QString::number(m_second));
    m_control->y2->setText(QString::number(m_y2));
    m_control->x3->setText(QString::number(m_x3));
    m_control->y3->setText(QString::number(m_y3));
}

// Clears the readouts on each call, so numbers from the previous mode do not linger under a new
// label. Mode 2 shows the motion chart and other nonzero modes hide it. Mode 0 leaves the mode
// text and the chart as they were, but still zeroes the readouts and sets the label to "X2 :".
void CMainFrame::UpdateModeTexts()
{
    m_x = m_y = m_second = m_y2 = m_x3 = m_y3 = 0;
    m_control->secondLabel->setText(QStringLiteral("X2 :"));
    const int mode = m_doc.mode();
    if (mode == 2) {
        m_control->modeText->setText(QStringLiteral("Centroid+Motion"));
        m_control->secondLabel->setText(QStringLiteral("Motion :"));
        m_motionBar->show();
    } else if (mode != 0) {
        m_control->modeText->setText(QString::fromUtf8(TrackingModeText(mode)));
        m_motionBar->hide();
    }
    RefreshControl();
}

// A pair is taken only when neither of its values is -1; otherwise its last position stays.
// SetPositions(120, 80, -1, 40, 300, 200) updates the first and third points and ignores the 40.
void CMainFrame::SetPositions(int x1, int y1, int x2, int y2, int x3, int y3)
{
    if (x1 != -1 && y1 != -1) {
        m_x = x1;
        m_y = y1;
    }
    if (x2 != -1 && y2 != -1) {
        m_second = x2;
        m_y2 = y2;
    }
    if (x3 != -1 && y3 != -1) {
        m_x3 = x3;
        m_y3 = y3;
    }
    RefreshControl();
}

// The motion level shares m_second with the X of the second point, so the two kinds of report use
// the same readout. A motion of 0 is a real value; only -1 keeps the old one.
void CMainFrame::SetPositionAndMotion(int x, int y, int motion)
{
    if (x != -1 && y != -1) {
        m_x = x;
        m_y = y;
    }
    if (motion != -1)
        m_second = motion;
    RefreshControl();
}

void CMainFrame::AddMotionSample(int value, double seconds) { m_motion->AddMotionSample(value, seconds); }

void CMainFrame::UpdateAllViews() { m_view->OnUpdate(); }

// Only schedules a repaint, and Qt merges several requests into one. It goes to the viewport
// because that is the widget a scroll area paints on.
void CMainFrame::InvalidateView() { m_view->viewport()->update(); }

void CMainFrame::ShowMessage(const char* text)
{
    platform::ShowMessage("Vistrel", text, platform::MsgIcon::Warning);
}

// winId() creates the native window if there is none yet. The cast keeps the low 32 bits.
uint32_t CMainFrame::MainWindowId() const { return static_cast<uint32_t>(winId()); }

bool CMainFrame::SavePlacement()
{
    if (m_placementSaved)
        return m_placementOk;
    // Set before the write, so a failed save is not tried again and its result is what later calls
    // return.
    m_placementSaved = true;
    // The restored rectangle even while the window is maximised. The edges are exclusive to match
    // the constructor: left 100 and width 780 store right 880, which comes back as 780 wide.
    // QRect::right() would give 879 and lose a pixel on every run.
    const QRect g = normalGeometry();
    WindowPlacementValues p;
    p.left = g.left();
    p.top = g.top();
    p.right = g.left() + g.width();
    p.bottom = g.top() + g.height();
    p.maximised = isMaximized();
    m_placementOk = SaveWindowPlacement(p);
    return m_placementOk;
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
    (void)SavePlacement();
    // Closing a widget by default only hides it, so without this the view's timer would go on
    // running behind a closed window.
    m_view->StopTimer();
    QMainWindow::closeEvent(e);
}

}  // namespace vistrel
