/*
 * Builds both wizard pages as children of one widget and switches between them by showing and
 * hiding, so no control is created or destroyed while the user moves through the steps. Start,
 * Back and Next go to the controller first; the view then reads the step and page back and shows
 * them. Construction creates the controls, styles them once and picks the visible page, while
 * their final places come from the layout on the initial update and on each resize. The pane
 * builds its view on a shared default host, which must be set before the client window is
 * requested.
 */
#include "capture/ui/WizardView.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

namespace {

// Borrowed, not deleted here. While it is null, CWizardPane::CreateClientWindow makes no view.
CWizardHost* g_host = nullptr;
// The view constructed last. A QPointer, so it cannot dangle once the widget is gone.
QPointer<CWizardView> g_view;

// The green arrows and the check mark of the buttons.
QIcon ArrowIcon(bool right)
{
    // The same size as the icon size set in ConfigureControls, so the arrow is shown unscaled.
    QPixmap pm(22, 16);
    // A new QPixmap has undefined content; without the fill, leftovers would show around the
    // arrow.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 100, 0), 1));
    p.setBrush(QColor(40, 170, 40));
    // The shaft runs from x 2 to 12 and the head from 12 to the tip at (20, 8), half-way down the
    // 16 pixels.
    QPolygonF arrow({QPointF(2, 5.5), QPointF(12, 5.5), QPointF(12, 1.5), QPointF(20, 8), QPointF(12, 14.5),
                     QPointF(12, 10.5), QPointF(2, 10.5)});
    // Mirrors with x' = 22 - x, so the tip moves from 20 to 2 and the shaft's end from 2 to 20,
    // still inside the pixmap.
    if (!right)
        arrow = QTransform(-1, 0, 0, 1, 22, 0).map(arrow);
    p.drawPolygon(arrow);
    return QIcon(pm);
}

QIcon CheckIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 150, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
    return QIcon(pm);
}

void Place(QWidget* w, const WizardRect& r) { w->setGeometry(r.x, r.y, r.w, r.h); }

}  // namespace

// The text area is painted with the palette's Base role, so changing that one role tints the
// background and leaves the text colour alone.
CColoredEditBox::CColoredEditBox(QWidget* parent) : QPlainTextEdit(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 182));
    setPalette(pal);
    setAutoFillBackground(true);
}

// The controller is built before the body runs; it has to be, because CreateControls ends by
// asking it which page to show.
CWizardView::CWizardView(CWizardHost& host, QWidget* parent) : QWidget(parent), m_controller(host)
{
    setObjectName(QStringLiteral("wizardView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    g_view = this;
    CreateControls();
}

CWizardView::~CWizardView()
{
    // A newer view may have registered itself since; only the view still registered may clear the
    // pointer.
    if (g_view == this)
        g_view = nullptr;
}

void CWizardView::SetDefaultHost(CWizardHost* host) { g_host = host; }
CWizardHost* CWizardView::GetDefaultHost() { return g_host; }
CWizardView* CWizardView::GetWizardView() { return g_view; }

// Each control is a child of this widget, which deletes it, so the members are plain pointers. The
// geometries given here last only until the first LayoutControls, which places all the controls
// anew.
void CWizardView::CreateControls()
{
    auto name = [](QWidget* w, int id) { w->setObjectName(QStringLiteral("wizard_%1").arg(id)); };
    const char* radioTexts[3] = {"Object Contour Tracking", "LED Tracking", "Reflective Colors Tracking"};
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new QRadioButton(QString::fromUtf8(radioTexts[i]), this);
        // Relies on the three radio ids being consecutive, as Control() does: i = 2 gives 1502.
        name(m_radio[i], IDC_WIZARD_CONTOUR + i);
        m_radio[i]->setGeometry(10, 10 + 30 * i, 190, 20);
        // clicked is not emitted by setChecked, so OnMode can set the radio button without calling
        // itself again. Modes count from 1, the array from 0.
        connect(m_radio[i], &QRadioButton::clicked, this, [this, i] { OnMode(i + 1); });
    }
    m_description = new QPlainTextEdit(this);
    name(m_description, IDC_WIZARD_DESCRIPTION);
    m_description->setReadOnly(true);
    m_description->setGeometry(10, 10, 90, 90);
    m_note = new QLabel(QString::fromUtf8(kWizardResetNote), this);
    name(m_note, IDC_WIZARD_NOTE);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setGeometry(10, 10, 190, 15);
    m_start = new QPushButton(this);
    name(m_start, IDC_WIZARD_START);
    m_start->setGeometry(10, 10, 70, 22);
    m_start->setToolTip(QStringLiteral("Start"));
    connect(m_start, &QPushButton::clicked, this, &CWizardView::OnStart);

    m_title = new QLabel(QStringLiteral("Object Contrast Wizard"), this);
    name(m_title, IDC_WIZARD_TITLE);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setGeometry(10, 10, 190, 20);
    m_stepTitle = new QLabel(QStringLiteral("Option Title"), this);
    name(m_stepTitle, IDC_WIZARD_STEP_TITLE);
    m_stepTitle->setGeometry(10, 50, 290, 20);
    m_stepText = new CColoredEditBox(this);
    name(m_stepText, IDC_WIZARD_STEP_TEXT);
    m_stepText->setReadOnly(true);
    m_stepText->setGeometry(10, 10, 90, 90);
    m_back = new QPushButton(this);
    name(m_back, IDC_WIZARD_BACK);
    m_back->setGeometry(10, 10, 70, 22);
    m_back->setToolTip(QStringLiteral("Back"));
    connect(m_back, &QPushButton::clicked, this, &CWizardView::OnBack);
    m_next = new QPushButton(this);
    name(m_next, IDC_WIZARD_NEXT);
    m_next->setGeometry(10, 50, 70, 22);
    m_next->setToolTip(QStringLiteral("Next"));
    connect(m_next, &QPushButton::clicked, this, &CWizardView::OnNext);
    m_done = new QPushButton(QStringLiteral("Done"), this);
    name(m_done, IDC_WIZARD_DONE);
    m_done->setGeometry(10, 10, 70, 22);
    connect(m_done, &QPushButton::clicked, this, &CWizardView::OnDone);
    ConfigureControls();
}

void CWizardView::ConfigureControls()
{
    // CreateControls gets here first and OnInitialUpdate again later. A second run would put the
    // first radio button and the initial description back over the user's choice.
    if (m_configured)
        return;
    m_configured = true;
    QFont normal = QApplication::font("QMenu");
    normal.setWeight(QFont::Normal);
    normal.setItalic(false);
    QFont bold = normal;
    bold.setWeight(QFont::Bold);
    // Must come before the bold fonts below, which it would otherwise overwrite. Inner widgets of
    // the text boxes are not direct children and are left out.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        w->setFont(normal);
    m_title->setFont(bold);
    m_radio[0]->setFont(bold);
    m_radio[0]->setChecked(true);
    m_description->setPlainText(QString::fromUtf8(kWizardInitialDescription));
    m_start->setIcon(ArrowIcon(true));
    m_next->setIcon(ArrowIcon(true));
    m_back->setIcon(ArrowIcon(false));
    m_start->setIconSize(QSize(22, 16));
    m_next->setIconSize(QSize(22, 16));
    m_back->setIconSize(QSize(22, 16));
    m_done->setIcon(CheckIcon());
    m_done->setIconSize(QSize(16, 16));
    ShowPage();
}

// The controls are normally configured by now; what remains is to lay them out for the current
// size without waiting for a resize.
void CWizardView::OnInitialUpdate()
{
    ConfigureControls();
    LayoutControls(width(), height());
}

QWidget* CWizardView::Control(int id) const
{
    switch (id) {
    case IDC_WIZARD_CONTOUR:
    case IDC_WIZARD_LED:
    case IDC_WIZARD_MARKERS:
        return m_radio[id - IDC_WIZARD_CONTOUR];
    case IDC_WIZARD_START:
        return m_start;
    case IDC_WIZARD_BACK:
        return m_back;
    case IDC_WIZARD_NEXT:
        return m_next;
    case IDC_WIZARD_TITLE:
        return m_title;
    case IDC_WIZARD_STEP_TITLE:
        return m_stepTitle;
    case IDC_WIZARD_DESCRIPTION:
        return m_description;
    case IDC_WIZARD_STEP_TEXT:
        return m_stepText;
    case IDC_WIZARD_NOTE:
        return m_note;
    case IDC_WIZARD_DONE:
        return m_done;
    default:
        return nullptr;
    }
}

void CWizardView::OnMode(int mode)
{
    m_controller.ChooseMode(mode);
    m_description->setPlainText(QString::fromStdString(m_controller.GetDescription()));
    // Follows the mode the controller reports, not the argument, and also serves the OnMode...
    // calls that come without a click. The mode must be 1 to 3 here, since it indexes the array.
    m_radio[m_controller.GetMode() - 1]->setChecked(true);
}

void CWizardView::OnStart()
{
    m_controller.Start();
    // Set only on Start; Next and Back leave the title as it is.
    m_title->setText(QString::fromUtf8(m_controller.GetTitle()));
    ShowStep();
    ShowPage();
}

void CWizardView::OnNext()
{
    m_controller.Next();
    ShowStep();
    ShowPage();
}

void CWizardView::OnBack()
{
    m_controller.Back();
    ShowStep();
    ShowPage();
}

void CWizardView::OnDone() { m_controller.Done(); }

void CWizardView::ShowStep()
{
    // Without a current step the old title and text stay in place.
    if (const CWizardStep* step = m_controller.GetCurrentStep()) {
        m_stepTitle->setText(QString::fromStdString(step->title));
        m_stepText->setPlainText(QString::fromStdString(WizardDisplayText(step->text)));
    }
}

void CWizardView::ShowPage()
{
    const bool steps = m_controller.GetPage() == CWizardController::Page::Steps;
    for (QWidget* w : {static_cast<QWidget*>(m_radio[0]), static_cast<QWidget*>(m_radio[1]),
                       static_cast<QWidget*>(m_radio[2]), static_cast<QWidget*>(m_start),
                       static_cast<QWidget*>(m_note), static_cast<QWidget*>(m_description)})
        w->setVisible(!steps);
    for (QWidget* w : {static_cast<QWidget*>(m_back), static_cast<QWidget*>(m_stepText),
                       static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_stepTitle)})
        w->setVisible(steps);
    // Next and Done test the same flag in opposite ways, so at most one of them is visible, and
    // neither on the mode page.
    m_next->setVisible(steps && !m_controller.IsDoneShown());
    m_done->setVisible(steps && m_controller.IsDoneShown());
}

void CWizardView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayoutControls(e->size().width(), e->size().height());
}

void CWizardView::LayoutControls(int cx, int cy)
{
    // The reference controls keep the sizes they were created with.
    const WizardLayout l = LayoutWizardControls(cx, cy);
    // Hidden controls are placed too, so ShowPage can switch pages without a new layout.
    for (int i = 0; i < 3; ++i)
        Place(m_radio[i], l.radio[i]);
    Place(m_description, l.description);
    Place(m_note, l.note);
    Place(m_start, l.start);
    Place(m_title, l.title);
    Place(m_stepTitle, l.stepTitle);
    Place(m_stepText, l.stepText);
    Place(m_back, l.back);
    Place(m_next, l.next);
    Place(m_done, l.done);
}

CWizardPane::CWizardPane() : CZentPane(32823) { }

CWizardPane::~CWizardPane() = default;

QWidget* CWizardPane::CreateClientWindow(QWidget* parent)
{
    CWizardHost* host = CWizardView::GetDefaultHost();
    // No host means no view: the caller gets null and m_view keeps its value.
    if (!host)
        return nullptr;
    m_view = new CWizardView(*host, parent);
    return m_view;
}
