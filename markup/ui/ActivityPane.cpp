/*
 * Shows an activity raster above a strip holding the window's start and end times, two zoom
 * buttons and a scroll bar. The visible time window lives in the application object; the view
 * keeps only a pixel-scaled picture of it (page, position, maximum, line step), which
 * UpdateScrollBar works out from the raster width. Scrolling and zooming call SetTimeWindow and
 * then refresh labels, bar and raster, while changes made elsewhere arrive as hints through
 * OnUpdate. Until OnInitialUpdate has run, a resize only places the child widgets. All three print
 * commands end in PrintPage, which has the raster draw itself on the printer.
 */
#include "markup/ui/ActivityPane.h"

#include "framework/base/QtVirtualKeys.h"
#include "framework/base/VirtualKeys.h"
#include "framework/widgets/AppPrinter.h"
#include "markup/model/TimestampSearch.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/NDPix.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

CVidarraApp* App() { return GetVidarraApp(); }

// Null when there is no application or no open document, so callers test the result each time
// instead of caching it.
CVidarraDoc* Doc()
{
    CVidarraApp* app = App();
    return app ? app->GetDocument() : nullptr;
}

QString TimeLabel(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, seconds < 10000.0 ? "%.4f" : "%.1f", seconds);
    return QString::fromLatin1(text);
}

}  // namespace

const CZentViewClass CActivityView::ViewClass = {
    "CActivityView", [](QWidget* parent) -> QWidget* { return new CActivityView(parent); }};

CActivityView::CActivityView(QWidget* parent)
    : QWidget(parent),
      m_raster(new CNDPix(this)),
      m_start(new QLabel(QStringLiteral("0.0000"), this)),
      m_end(new QLabel(QStringLiteral("0.0000"), this)),
      m_zoomOut(new QPushButton(QStringLiteral("Zoom Out"), this)),
      m_zoomIn(new QPushButton(QStringLiteral("Zoom In"), this)),
      m_scroll(new QScrollBar(Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("ActivityView"));
    m_start->setObjectName(QStringLiteral("WindowStart"));
    m_end->setObjectName(QStringLiteral("WindowEnd"));
    m_zoomOut->setObjectName(QStringLiteral("ZoomOut"));
    m_zoomIn->setObjectName(QStringLiteral("ZoomIn"));
    m_scroll->setObjectName(QStringLiteral("ActivityScroll"));
    setAutoFillBackground(true);
    for (QLabel* l : {m_start, m_end}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Fixed from a sample wider than the usual labels, so the strip does not shift as times
        // change; LayOut relies on this width.
        l->setFixedWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("000000.0000")) + 6);
    }
    // The raster keeps the keyboard: buttons and bar never take it.
    m_zoomOut->setFocusPolicy(Qt::NoFocus);
    m_zoomIn->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_raster);
    connect(m_zoomOut, &QPushButton::clicked, this, &CActivityView::OnZoomOut);
    connect(m_zoomIn, &QPushButton::clicked, this, &CActivityView::OnZoomIn);
    // Never valueChanged: UpdateScrollBar's own setValue would loop through SetTimeWindow.
    connect(m_scroll, &QScrollBar::actionTriggered, this, &CActivityView::OnScroll);
    // A drag moves the window without invalidating the raster here, so the release must trigger
    // that redraw; -1 is this view's own code for it, outside Qt's slider actions.
    connect(m_scroll, &QScrollBar::sliderReleased, this, [this] { OnScroll(-1); });
    setProperty(kOwnKeyRoutingProperty, true);
    installEventFilter(this);
    for (QWidget* w :
         {static_cast<QWidget*>(m_raster), static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_end),
          static_cast<QWidget*>(m_zoomOut), static_cast<QWidget*>(m_zoomIn), static_cast<QWidget*>(m_scroll)})
        w->installEventFilter(this);
}

void CActivityView::OnInitialUpdate()
{
    if (m_initialised)
        return;
    LayOut();
    UpdateScrollBar();
    UpdateTimeLabels();
    m_initialised = true;
}

void CActivityView::LayOut()
{
    const int W = width(), H = height();
    if (W <= 0 || H <= 0)
        return;
    const int h = std::max(m_zoomOut->sizeHint().height(), m_end->sizeHint().height());
    const int y0 = H - h;
    m_raster->setGeometry(0, 0, W, std::max(y0, 0));
    int x = 0;
    m_start->setGeometry(x, y0, m_start->width(), h);
    x += m_start->width();
    const int bw = std::max(m_zoomOut->sizeHint().width(), m_zoomIn->sizeHint().width());
    m_zoomOut->setGeometry(x, y0, bw, h);
    x += bw;
    m_zoomIn->setGeometry(x, y0, bw, h);
    x += bw;
    const int endX = W - m_end->width();
    m_end->setGeometry(endX, y0, m_end->width(), h);
    m_scroll->setGeometry(x, y0, std::max(endX - x, 0), h);
}

void CActivityView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayOut();
    if (m_initialised)
        UpdateScrollBar();
}

// Depends on the page size stored by UpdateScrollBar, and gives 0 until that has succeeded once.
double CActivityView::TicksPerPixel() const
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app || m_page <= 0)
        return 0.0;
    return static_cast<double>(doc->SecondsToTicks(app->GetWindowEnd() - app->GetWindowStart())) / m_page;
}

// Works in pixels at the current zoom, with the position marking the window's centre, not its left
// edge. With a 500 pixel page, 20 ticks per pixel and data ending at tick 60000, the range is
// 3000, the maximum 3500, and a window centred on tick 5000 sits at 250.
void CActivityView::UpdateScrollBar()
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app) {
        // No project (also after one closed): no time range to show or scroll.
        const QSignalBlocker block(m_scroll);
        m_scroll->setRange(0, 0);
        m_start->setText(TimeLabel(0.0));
        m_end->setText(TimeLabel(0.0));
        return;
    }
    const int page = m_raster->width() - 2;
    if (page <= 0)
        return;
    const double tpp =
        static_cast<double>(doc->SecondsToTicks(app->GetWindowEnd() - app->GetWindowStart())) / page;
    if (!(tpp > 0.0))
        return;
    const double dataEnd = static_cast<double>(doc->GetDataEnd());
    // At deep zoom the pixel count can outgrow an int, and converting such a double is undefined,
    // so the bar keeps its previous state.
    if (page + dataEnd / tpp > 2147483647.0)
        return;
    // Data shorter than one page still counts as a full page.
    const int range = std::max(static_cast<int>(dataEnd / tpp), page);
    m_page = page;
    m_maximum = range + page;
    const double centre = (app->GetWindowStart() + app->GetWindowEnd()) / 2.0;
    m_position = std::clamp(RoundToInt(static_cast<double>(doc->SecondsToTicks(centre)) / tpp), 0, m_maximum);
    // A Win32 bar counts the page inside its maximum.
    const QSignalBlocker block(m_scroll);
    // Qt's maximum is the highest value the slider can reach, so the page is taken off: 3500 with
    // a page of 500 gives 3001.
    m_scroll->setRange(0, m_maximum - page + 1);
    m_scroll->setPageStep(page);
    m_line = page / 20;
    m_scroll->setSingleStep(std::max(m_line, 1));
    m_scroll->setValue(m_position);
    UpdateTimeLabels();
}

void CActivityView::UpdateTimeLabels()
{
    CVidarraApp* app = App();
    if (!app)
        return;
    m_start->setText(TimeLabel(app->GetWindowStart()));
    m_end->setText(TimeLabel(app->GetWindowEnd()));
}

// Qt emits actionTriggered before the bar's value changes, so steps are counted from m_position,
// and only a drag reads the slider position.
void CActivityView::OnScroll(int action)
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app)
        return;
    const int old = m_position;
    int pos = old;
    bool tracking = false;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        pos = old - m_line;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        pos = old + m_line;
        break;
    case QAbstractSlider::SliderPageStepSub:
        pos = old - m_page;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        pos = old + m_page;
        break;
    case QAbstractSlider::SliderMove:
        pos = m_scroll->sliderPosition();
        tracking = true;
        break;
    case QAbstractSlider::SliderToMinimum:
        pos = 0;
        break;
    case QAbstractSlider::SliderToMaximum:
        pos = m_maximum;
        break;
    case -1:
        pos = m_scroll->value();
        break;
    default:
        return;
    }
    // Same limits as the bar's own range, so a jump to m_maximum is cut back to the last reachable
    // position.
    pos = std::clamp(pos, 0, std::max(m_maximum - m_page + 1, 0));
    if (pos != old) {
        m_position = pos;
        {
            const QSignalBlocker block(m_scroll);
            m_scroll->setValue(pos);
        }
        const double tpp = TicksPerPixel();
        const double w = app->GetWindowEnd() - app->GetWindowStart();
        // Turns the pixel position back into a centre time and keeps the width: at 20 ticks per
        // pixel, position 1000 is tick 20000, and half the width goes on either side.
        const double centre = doc->TicksToSeconds(static_cast<int64_t>(tpp * pos));
        app->SetTimeWindow(centre - w / 2, centre + w / 2, true);
        UpdateTimeLabels();
        if (!tracking && pos != m_lastRedrawPosition) {
            m_raster->Invalidate();
            m_lastRedrawPosition = pos;
        }
    } else if (pos != m_lastRedrawPosition) {
        // Reached on release after a drag: the position is already current, but the raster was
        // last invalidated for another one.
        m_raster->Invalidate();
        m_lastRedrawPosition = pos;
    }
}

void CActivityView::OnZoomOut()
{
    CVidarraDoc* doc = Doc();
    CVidarraApp* app = App();
    if (!doc || !app || m_page <= 0)
        return;
    const double c = (app->GetWindowStart() + app->GetWindowEnd()) / 2.0;
    const double w = app->GetWindowEnd() - app->GetWindowStart();
    const double tpp = static_cast<double>(doc->SecondsToTicks(w)) / m_page;
    // All data already fits in three quarters of the raster.
    if (tpp > 0.0 && 0.75 * m_page > static_cast<double>(doc->GetDataEnd()) / tpp)
        return;
    // Using the full width as the half-width doubles the window around its centre: 10 to 20 s
    // becomes 5 to 25 s.
    app->SetTimeWindow(c - w, c + w, true);
    UpdateScrollBar();
    m_raster->Invalidate();
    m_raster->setFocus();
}

void CActivityView::OnZoomIn()
{
    CVidarraApp* app = App();
    if (!Doc() || !app)
        return;
    const double c = (app->GetWindowStart() + app->GetWindowEnd()) / 2.0;
    const double q = (app->GetWindowEnd() - app->GetWindowStart()) / 4.0;
    // Refuses a window narrower than 0.0001 s, the smallest step the labels can show. The width is
    // taken from the rounded end points, as they would be passed on.
    if ((c + q) - (c - q) < 0.0001)
        return;
    app->SetTimeWindow(c - q, c + q, true);
    UpdateScrollBar();
    m_raster->Invalidate();
    m_raster->setFocus();
}

void CActivityView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    // Clears the range and labels once the document is gone, whatever the hint.
    if (!Doc())
        UpdateScrollBar();
    switch (hint) {
    case HINT_TIME_CHANGED:
        UpdateScrollBar();
        m_raster->OnUpdateHint(hint);
        break;
    case HINT_REPAINT:
        update();
        break;
    case HINT_DATA_LOADED:
        m_raster->OnUpdateHint(hint);
        UpdateScrollBar();
        break;
    default:
        m_raster->OnUpdateHint(hint);
        break;
    }
}

void CActivityView::wheelEvent(QWheelEvent* e)
{
    m_raster->Wheel(e->angleDelta().y());
    e->accept();
}

// Sees key presses for the view and its children. Page Up and Page Down move the raster's rows and
// are also offered to the document, then are swallowed even if it declines them; otherwise an
// ignored key would climb from child to view and page twice. Other keys are swallowed only when
// the document handles them.
bool CActivityView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    CVidarraDoc* doc = Doc();
    if (!doc)
        return false;
    auto* e = static_cast<QKeyEvent*>(event);
    if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown)
        m_raster->PageRows(e->key() == Qt::Key_PageUp);
    const int vk = QtKeyToVirtualKey(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (vk != 0 && doc->HandleKey(vk))
        return true;
    return e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown;
}

void CActivityView::PrintPage(QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return;
    // Only the printable area's size is passed on, measured in device pixels at the printer's
    // resolution.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    m_raster->PrintTo(p, page.width(), page.height(), printer.logicalDpiX(), printer.logicalDpiY());
    p.end();
}

void CActivityView::OnFilePrint()
{
    RunOnePagePrint(this, [this](QPrinter& printer) { PrintPage(printer); });
}

void CActivityView::OnFilePrintDirect() { PrintPage(AppPrinter()); }

void CActivityView::OnFilePrintPreview()
{
    RunPrintPreview(this, [this](QPrinter& printer) { PrintPage(printer); });
}

// Only the address is stored; ViewClass is static, so it outlives the pane and can create the view
// later.
CActivityPane::CActivityPane() : CZentPane(ID_ACTIVITY_PANE) { m_pViewClass = &CActivityView::ViewClass; }
