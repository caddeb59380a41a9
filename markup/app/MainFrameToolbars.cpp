// The markup frame's toolbars and their three lists (speed, loop, marker to find): the lists
// follow the clock and the document, and a list that closes, picked or not, hands the keyboard
// back to the view the user was in, so that marker keys go on coding.
#include "markup/app/MainFrame.h"

#include "markup/app/MarkupCommands.h"
#include "markup/model/VidarraDoc.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Runs a step each time the watched window has been hidden, after the hiding has run its course.
class OnHidden : public QObject {
public:
    OnHidden(QWidget* watched, QObject* context, std::function<void()> then)
        : QObject(watched), m_context(context), m_then(std::move(then))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_context)
            QTimer::singleShot(0, m_context, m_then);
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_then;
};

}  // namespace

bool CMainFrame::BuildStandardToolbar(QToolBar* toolbar)
{
    constexpr int SEP = ID_SEPARATOR;
    GetCommandTable().AddToToolbar(toolbar,
                                   {IDM_FILE_NEW, IDM_FILE_OPEN, IDM_FILE_SAVE, SEP, IDM_EDIT_CUT,
                                    IDM_EDIT_COPY, IDM_EDIT_PASTE, SEP, IDM_FILE_PRINT, IDM_HELP_FINDER,
                                    IDM_EDIT_UNDO, IDM_TOOLBAR_OPTIONS});
    return true;
}

QToolBar* CMainFrame::NewToolbar(const char* name, int resourceId, std::initializer_list<int> ids)
{
    auto* bar = new QToolBar(QString::fromUtf8(name), this);
    bar->setObjectName(QString::fromUtf8(name));
    bar->setProperty("zentResourceId", resourceId);
    GetCommandTable().AddToToolbar(bar, ids,
                                   [this](int id, QWidget* parent) { return OnCreateControl(id, parent); });
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

int CMainFrame::CreateToolbars()
{
    NewToolbar("Edit", IDR_TOOLBAR_EDIT,
               {IDM_DEFINE_NEW_MARKER, IDM_EDIT_SELECTED_MARKER, IDM_DELETE_SELECTED_MARKER,
                IDM_ADD_OCCURRENCE, IDM_EDIT_OCCURRENCE, IDM_DELETE_OCCURRENCE, IDM_DELETE_ALL_OCCURRENCES,
                IDM_COPY_SELECTED_MARKER});
    // Two rows: the standard toolbar and "Edit", then the playback, looping, find and tools bars.
    addToolBarBreak(Qt::TopToolBarArea);
    NewToolbar("Animate", IDR_TOOLBAR_ANIMATE,
               {IDM_ANIMATE_PLAY, IDM_ANIMATE_PAUSE, ID_SEPARATOR, IDM_STEP_BACKWARD, IDM_STEP_FORWARD,
                IDM_ANIMATE_SLOWER, IDM_RESET_SPEED, IDM_ANIMATE_FASTER, IDM_SPEED_COMBO, IDM_REWIND,
                IDM_ANIMATE_REVERSE, ID_SEPARATOR, IDM_LOCK_TO_VIDEO_FRAMES});
    NewToolbar("Looping", IDR_TOOLBAR_LOOPING,
               {IDM_SELECT_LOOP_INTERVAL, IDM_LOOP_COMBO, IDM_TOGGLE_LOOPING});
    NewToolbar("Find", IDR_TOOLBAR_FIND,
               {IDM_FIND_MARKER_OCCURRENCES, IDM_FIND_COMBO, IDM_FIND_BACK, IDM_FIND_FORWARD});
    NewToolbar("Tools", IDR_TOOLBAR_TOOLS, {IDM_LEVELS_EDITOR, IDM_ZONES_EDITOR});
    // The lists give the keyboard back to the view last used in a pane.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
        if (now && PaneOfWidget(now))
            m_lastPaneFocus = now;
    });

    SetStatusIndicators();
    return 0;
}


QWidget* CMainFrame::OnCreateControl(int commandId, QWidget* parent)
{
    switch (commandId) {
    case IDM_SPEED_COMBO: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("combo_%1").arg(commandId));
        for (int i = 0; i < CPlaybackClock::kSpeedStepCount; ++i)
            combo->addItem(QString::fromStdString(CPlaybackClock::SpeedStepText(i)));
        combo->setMaxVisibleItems(CPlaybackClock::kSpeedStepCount);
        combo->setFixedWidth(60);
        combo->setCurrentIndex(CPlaybackClock::FindSpeedStep(std::fabs(m_clock.GetSpeed())));
        connect(combo, &QComboBox::activated, this, [this, combo](int i) {
            m_clock.OnSpeedComboSelect(i);
            ReturnKeyboardAfterPick(combo);
        });
        HandKeyboardBackWhenListCloses(combo);
        m_speedCombo = combo;
        return combo;
    }
    case IDM_LOOP_COMBO: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("combo_%1").arg(commandId));
        combo->setFixedWidth(110);
        combo->addItem(QStringLiteral("Entire File"));
        combo->setCurrentIndex(0);
        combo->setEnabled(false);
        connect(combo, &QComboBox::activated, this, [this, combo](int i) {
            if (m_loopCombo)
                m_clock.OnLoopComboSelect(i, m_loopCombo->itemText(i).toStdString());
            ReturnKeyboardAfterPick(combo);
        });
        HandKeyboardBackWhenListCloses(combo);
        m_loopCombo = combo;
        return combo;
    }
    case IDM_FIND_COMBO: {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("combo_%1").arg(commandId));
        combo->setFixedWidth(110);
        combo->setEnabled(false);
        connect(combo, &QComboBox::activated, this, [this, combo](int i) {
            if (CVidarraDoc* doc = Document())
                doc->SetFindMarker(i);
            UpdateCommandUI();
            ReturnKeyboardAfterPick(combo);
        });
        HandKeyboardBackWhenListCloses(combo);
        m_findCombo = combo;
        return combo;
    }
    default:
        return CZentMainFrame::OnCreateControl(commandId, parent);
    }
}


void CMainFrame::FillFindCombo()
{
    CVidarraDoc* doc = Document();
    if (!m_findCombo || !doc)
        return;
    m_findCombo->clear();
    for (int i = 0; i < doc->GetMarkerCount(); ++i)
        m_findCombo->addItem(QString::fromStdString(doc->GetMarker(i)->m_name));
}

void CMainFrame::SelectFindComboEntry(int i)
{
    if (m_findCombo)
        m_findCombo->setCurrentIndex(i >= 0 && i < m_findCombo->count() ? i : -1);
}

void CMainFrame::FillLoopCombo()
{
    CVidarraDoc* doc = Document();
    if (!m_loopCombo || !doc)
        return;
    m_loopCombo->clear();
    m_loopComboMarkers.clear();
    m_loopCombo->addItem(QStringLiteral("Entire File"));
    for (int i = 0; i < doc->GetMarkerCount(); ++i) {
        const CMarker* m = doc->GetMarker(i);
        if (IsIntervalMarkerType(m->GetType())) {
            m_loopCombo->addItem(QString::fromStdString(m->m_name));
            m_loopComboMarkers.push_back(i);
        }
    }
}

void CMainFrame::SelectLoopComboEntry(int loopMarker)
{
    if (!m_loopCombo)
        return;
    int entry = -1;
    if (loopMarker >= 0) {
        for (size_t k = 0; k < m_loopComboMarkers.size(); ++k)
            if (m_loopComboMarkers[k] == loopMarker)
                entry = static_cast<int>(k) + 1;
    } else if (const CVidarraDoc* doc = Document()) {
        // "Entire File" only while the loop covers the whole data.
        const double end = doc->GetLoopEnd() * doc->m_timestampFrequency;
        const bool whole =
            doc->GetLoopStart() == 0.0 && std::fabs(end - static_cast<double>(doc->GetDataEnd())) <= 0.1;
        entry = whole ? 0 : -1;
    } else {
        entry = 0;
    }
    m_loopCombo->setCurrentIndex(entry < m_loopCombo->count() ? entry : -1);
}

CZentPane* CMainFrame::PaneOfWidget(const QWidget* w) const
{
    for (const auto& [id, pane] : GetPaneMap()) {
        const QDockWidget* dock = pane->GetDockingPane();
        if (dock && (dock == w || dock->isAncestorOf(w)))
            return pane;
    }
    return nullptr;
}

void CMainFrame::HandKeyboardBackWhenListCloses(QComboBox* combo)
{
    // A list closed by Escape or by a click elsewhere gives the keyboard back to its combo, as
    // a pick does, and marker keys would then change the combo's entry instead of coding. Where
    // that click put the keyboard into another widget, it stays there.
    QWidget* popup = combo->view()->window();
    new OnHidden(popup, this, [this, combo = QPointer<QComboBox>(combo), popup = QPointer<QWidget>(popup)] {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus == combo || (popup && (focus == popup || popup->isAncestorOf(focus))))
            GiveKeyboardToLastView();
    });
}

void CMainFrame::ReturnKeyboardAfterPick(QComboBox* combo)
{
    // A pick from the open list is handed back when the list closes (a style may flash the
    // picked entry before closing it); a pick on the closed combo (wheel, arrow keys) now.
    QWidget* popup = combo && combo->view() ? combo->view()->window() : nullptr;
    if (popup && popup != combo->window() && popup->isVisible())
        return;
    GiveKeyboardToLastView();
}

void CMainFrame::GiveKeyboardToLastView()
{
    // The view the user was in; when it has gone from the screen since (a pane behind its
    // auto-hide tab, a closed pane) a hidden widget would take the keys and drop them, so the
    // active pane's view, the Markers pane's or any pane's on screen takes them instead.
    auto usable = [](const QWidget* w) { return w && w->isVisible() && w->isEnabled(); };
    QWidget* view = usable(m_lastPaneFocus) && PaneOfWidget(m_lastPaneFocus) ? m_lastPaneFocus.data() : nullptr;
    if (!view) {
        std::vector<CZentPane*> candidates {GetActivePane(), FindPane(IDP_MARKERS)};
        for (const auto& [id, pane] : GetPaneMap())
            candidates.push_back(pane);
        for (CZentPane* pane : candidates)
            if (pane && usable(pane->GetClientWindow())) {
                view = pane->GetClientWindow();
                break;
            }
    }
    if (!view)
        return;
    if (CZentPane* pane = PaneOfWidget(view))
        SetActivePane(pane);
    view->setFocus(Qt::OtherFocusReason);
}
