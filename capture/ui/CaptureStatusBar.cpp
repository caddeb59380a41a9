/*
 * Shows a status model as a row of widgets in the frame's status bar. The CCaptureStatusBar
 * constructor creates a widget for each pane index but the separator, and Apply later pushes
 * texts, colours, picture and progress into them before it works out the two flexible widths.
 * Those widths depend on each other's order: the progress pane is sized first, then the message
 * pane. Most setters ignore an unchanged value, so Apply can be called often without needless
 * repainting.
 */
#include "capture/ui/CaptureStatusBar.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStatusBar>

namespace {

const QColor kRed(255, 0, 0);

}  // namespace

// --- VDXStatusTextPane ---

VDXStatusTextPane::VDXStatusTextPane(QWidget* parent, const QString& text, bool bold, bool centred)
    : QWidget(parent),
      m_text(text),
      m_background(QApplication::palette().color(QPalette::Button)),
      m_centred(centred)
{
    // The font is set in the constructor because TextWidth measures with it, and the status bar
    // sizes its fixed panes before anything is shown.
    QFont f = QApplication::font("QMenu");
    f.setBold(bold);
    f.setItalic(false);
    setFont(f);
}

void VDXStatusTextPane::SetText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

void VDXStatusTextPane::SetTextColor(const QColor& c)
{
    m_textColor = c;
    update();
}

void VDXStatusTextPane::SetBackgroundColor(const QColor& c)
{
    if (c == m_background)
        return;
    m_background = c;
    update();
}

void VDXStatusTextPane::SetCentred(bool centred)
{
    m_centred = centred;
    update();
}

int VDXStatusTextPane::TextWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

void VDXStatusTextPane::SetFlexibleWidth(int width)
{
    // The width serves as size hint and as maximum, while the minimum is 0: with 100 the layout
    // may give the pane anything from 0 to 100 pixels. The maximum is also where PaneWidth reads
    // the wish back, whatever the pane's actual size is.
    m_flexibleWidth = width;
    setMinimumWidth(0);
    setMaximumWidth(width);
    updateGeometry();
}

QSize VDXStatusTextPane::sizeHint() const
{
    // The initial -1 means no flexible width was set; such panes rely on the fixed width given to
    // them.
    return m_flexibleWidth >= 0 ? QSize(m_flexibleWidth, 18) : QWidget::sizeHint();
}

void VDXStatusTextPane::PaintBackground(QPainter& p)
{
    // Leaves a one-pixel border unpainted: a 100 x 18 pane is filled over 98 x 16.
    p.fillRect(rect().adjusted(1, 1, -1, -1), m_background);
}

void VDXStatusTextPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground(p);
    p.setPen(m_textColor);
    const QRect r = m_centred ? rect() : rect().adjusted(4, 0, 0, 0);
    // Text too long for the pane ends in dots instead of being cut in the middle of a letter.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignVCenter | Qt::TextSingleLine | (m_centred ? Qt::AlignHCenter : Qt::AlignLeft),
               shown);
}

// --- VDXStatusBitmapPane ---

VDXStatusBitmapPane::VDXStatusBitmapPane(QWidget* parent) : QWidget(parent) { }

QPixmap VDXStatusBitmapPane::Cassette(int resourceId)
{
    // Any id other than the recording and armed pictures gives the grey cassette.
    const QColor body = resourceId == IDB_RECORDING ? QColor(0, 170, 0)
        : resourceId == IDB_ARMED                   ? QColor(230, 200, 0)
                                                    : QColor(150, 150, 150);
    QPixmap pixmap(27, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(body);
    // The outline of a drawn rectangle adds one pixel to its size, so 26 x 14 covers the whole 27
    // x 15 pixmap.
    p.drawRect(0, 0, 26, 14);
    // The window with its two reels.
    p.setBrush(QColor(235, 235, 235));
    p.drawRect(5, 3, 16, 7);
    p.setBrush(body.darker(150));
    p.drawEllipse(QPoint(9, 6), 2, 2);
    p.drawEllipse(QPoint(17, 6), 2, 2);
    p.drawLine(8, 14, 10, 11);
    p.drawLine(10, 11, 16, 11);
    p.drawLine(16, 11, 18, 14);
    return pixmap;
}

void VDXStatusBitmapPane::LoadBitmap(int resourceId)
{
    if (resourceId == m_id)
        return;
    m_id = resourceId;
    m_bitmap = Cassette(resourceId);
    update();
}

void VDXStatusBitmapPane::paintEvent(QPaintEvent*)
{
    if (m_bitmap.isNull())
        return;
    QPainter p(this);
    const QPoint at((width() - m_bitmap.width()) / 2, (height() - m_bitmap.height()) / 2);
    if (isEnabled()) {
        p.drawPixmap(at, m_bitmap);
        return;
    }
    // Disabled: a flat image in the shadow colour.
    QPixmap flat(m_bitmap.size());
    flat.fill(Qt::transparent);
    QPainter f(&flat);
    f.drawPixmap(0, 0, m_bitmap);
    // SourceIn keeps the alpha already in the pixmap, so the fill colours only the cassette's own
    // pixels and the transparent surroundings stay clear.
    f.setCompositionMode(QPainter::CompositionMode_SourceIn);
    f.fillRect(flat.rect(), palette().color(QPalette::Dark));
    // Painting on the pixmap has to end before it is used as a source for the widget's painter.
    f.end();
    p.drawPixmap(at, flat);
}

void VDXStatusBitmapPane::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        repaint();
    QWidget::changeEvent(e);
}

// --- VDXRecordingProgressPane ---

VDXRecordingProgressPane::VDXRecordingProgressPane(QWidget* parent)
    : VDXStatusTextPane(parent, QStringLiteral(" Progress Bar "))
{
}

void VDXRecordingProgressPane::SetPercent(int percent)
{
    if (percent == m_percent)
        return;
    m_percent = percent;
    update();
}

void VDXRecordingProgressPane::SetBarShown(bool shown)
{
    if (shown == m_barShown)
        return;
    m_barShown = shown;
    update();
}

void VDXRecordingProgressPane::SetBrush(ProgressBrush brush)
{
    if (brush == m_brush)
        return;
    m_brush = brush;
    update();
}

void VDXRecordingProgressPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintBackground(p);
    // With the bar hidden the pane is just background; its text is not drawn either.
    if (!m_barShown)
        return;
    const QColor state = m_brush == ProgressBrush::LightGreen ? QColor(128, 255, 128)
        : m_brush == ProgressBrush::Yellow                    ? QColor(255, 255, 0)
                                                              : QColor(192, 192, 192);
    const QRect bar(0, 0, width() - 1, height() - 1);
    p.fillRect(bar, state);
    // Clamping keeps the fill inside the bar for percentages out of range. Multiplying before
    // dividing preserves the fraction: a pane 100 wide has a bar of 99, and 50 percent fills 99 *
    // 50 / 100 = 49 pixels, where 50 / 100 first would give 0.
    const int done = bar.width() * std::clamp(m_percent, 0, 100) / 100;
    p.fillRect(QRect(0, 0, done, bar.height()), QColor(0, 200, 0));
    p.setPen(QColor(108, 108, 108));
    p.drawLine(bar.bottomLeft(), bar.topLeft());
    p.drawLine(bar.topLeft(), bar.topRight());
    p.setPen(QColor(172, 172, 172));
    p.drawLine(bar.topRight(), bar.bottomRight());
    p.drawLine(bar.bottomRight(), bar.bottomLeft());
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

// --- CCaptureStatusBar ---

CCaptureStatusBar::CCaptureStatusBar(QStatusBar* bar, QWidget* ownerPane) : m_bar(bar)
{
    m_theme = QApplication::palette().color(QPalette::Button);
    if (ownerPane) {
        // Removing a widget from the status bar does not delete it, so the pane given by the
        // caller stays alive, hidden.
        bar->removeWidget(ownerPane);
        ownerPane->hide();
    }
    // A default model supplies the texts and visibility shown until the first Apply.
    const CStatusModel initial;
    for (int i = 0; i < STATUS_PANE_COUNT; ++i) {
        // The separator's slot stays null; PaneWidth reports 0 for it and Apply skips it.
        if (i == STATUS_SEPARATOR)
            continue;
        const QString text = QString::fromUtf8(initial.Pane(i).text);
        QWidget* pane = nullptr;
        int width = 0;
        if (i == STATUS_PICTURE) {
            m_picture = new VDXStatusBitmapPane(bar);
            m_picture->LoadBitmap(IDB_IDLE);
            pane = m_picture;
            width = 26;
        } else if (i == STATUS_PROGRESS) {
            m_progress = new VDXRecordingProgressPane(bar);
            pane = m_progress;
            width = 100;
        } else {
            const bool left = i == STATUS_DVR || i == STATUS_MESSAGE;
            auto* t = new VDXStatusTextPane(bar, text, i == STATUS_MAKER, !left);
            if (i == STATUS_MAKER)
                t->SetTextColor(bar->palette().color(QPalette::Dark));
            // Other panes are measured from their initial text plus a margin, so a 40-pixel text
            // gives 46, or 42 for the maker pane. That width is then fixed, and a longer text set
            // later is elided.
            width = i == STATUS_DVR   ? 213
                : i == STATUS_MESSAGE ? 100
                                      : t->TextWidth(text) + (i == STATUS_MAKER ? 2 : 6);
            pane = t;
        }
        pane->setObjectName(QStringLiteral("indicator_%1").arg(kStatusPaneIds[i]));
        if (i == STATUS_PROGRESS || i == STATUS_MESSAGE)
            static_cast<VDXStatusTextPane*>(pane)->SetFlexibleWidth(width);
        else
            pane->setFixedWidth(width);
        pane->setMinimumHeight(18);
        bar->addWidget(pane);
        pane->setVisible(initial.Pane(i).visible);
        m_panes[i] = pane;
    }
}

VDXStatusTextPane* CCaptureStatusBar::TextPane(int index) const
{
    // The picture pane is no text pane, so the cast would be invalid for it. The progress pane
    // derives from the text pane and is returned like the others.
    return index == STATUS_PICTURE || index == STATUS_SEPARATOR
        ? nullptr
        : static_cast<VDXStatusTextPane*>(m_panes[index]);
}

int CCaptureStatusBar::PaneWidth(int index) const
{
    // Fixed panes have their width as maximum; the two flexible ones the width they ask for.
    return m_panes[index] ? m_panes[index]->maximumWidth() : 0;
}

void CCaptureStatusBar::SetThemeBackground(const QColor& c)
{
    // Kept for Apply, which gives a pane this colour once its highlight ends; the loop below
    // leaves panes with a red byte of 255 alone.
    m_theme = c;
    for (int i = 0; i < STATUS_PANE_COUNT; ++i) {
        VDXStatusTextPane* t = TextPane(i);
        if (t && t->GetBackgroundRed() != 255)
            t->SetBackgroundColor(c);
    }
    m_bar->update();
}

void CCaptureStatusBar::Apply(const CStatusModel& model, bool shrunk, int clientWidth)
{
    for (int i = 0; i < STATUS_PANE_COUNT; ++i) {
        if (!m_panes[i])
            continue;
        if (VDXStatusTextPane* t = TextPane(i)) {
            t->SetText(QString::fromUtf8(model.Pane(i).text));
            t->SetBackgroundColor(model.Pane(i).red ? kRed : m_theme);
        }
        m_panes[i]->setVisible(model.IsVisible(i));
    }
    m_picture->LoadBitmap(model.GetBitmap());
    m_progress->SetBrush(model.GetBrush());
    m_progress->SetPercent(model.GetPercent());
    m_progress->SetBarShown(model.IsBarShown());

    int widths[STATUS_PANE_COUNT] = {};
    for (int i = 0; i < STATUS_PANE_COUNT; ++i)
        widths[i] = PaneWidth(i);
    m_progress->SetFlexibleWidth(ProgressPaneWidth(clientWidth, widths));
    // The array still holds the progress pane's earlier width, so the new one is read back before
    // the message width is computed from it.
    widths[STATUS_PROGRESS] = PaneWidth(STATUS_PROGRESS);
    TextPane(STATUS_MESSAGE)
        ->SetFlexibleWidth(MessagePaneWidth(shrunk, model.IsArmedLayout(), clientWidth, widths));
}
