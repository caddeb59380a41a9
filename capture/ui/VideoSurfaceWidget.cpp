/*
 * A 15 ms timer moves frames from the slot into a picture kept here, and painting draws only from
 * that copy, so a repaint never touches the slot. The slot is a bare pointer and must stay valid
 * until SetSource replaces it.
 */
#include "capture/ui/VideoSurfaceWidget.h"

#include <QPainter>

#include <cstring>

VideoSurfaceWidget::VideoSurfaceWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("videoSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
    m_poll.setInterval(15);
    connect(&m_poll, &QTimer::timeout, this, &VideoSurfaceWidget::PollFrame);
}

void VideoSurfaceWidget::SetSource(LatestFrameSlot* slot)
{
    m_slot = slot;
    if (slot)
        m_poll.start();
    else
        m_poll.stop();
}

void VideoSurfaceWidget::SetOverlay(const QImage& overlay)
{
    m_overlay = overlay;
    update();
}

bool VideoSurfaceWidget::PollFrame()
{
    if (!m_slot || !m_slot->Take(m_buffer))
        return false;
    if (m_buffer.width <= 0 || m_buffer.height <= 0)
        return false;
    if (m_frame.width() != m_buffer.width || m_frame.height() != m_buffer.height)
        m_frame = QImage(m_buffer.width, m_buffer.height, QImage::Format_RGB888);
    // Rows are copied one by one because QImage pads each scan line to a multiple of 4 bytes: a
    // 637 pixel row holds 1911 bytes but takes 1912 in the image.
    const size_t row = static_cast<size_t>(m_buffer.width) * 3;
    for (int y = 0; y < m_buffer.height; ++y)
        std::memcpy(m_frame.scanLine(y), m_buffer.Pixel(0, y), row);
    ++m_shown;
    update();
    return true;
}

void VideoSurfaceWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_frame.isNull())
        p.fillRect(rect(), Qt::black);
    else
        p.drawImage(rect(), m_frame);
    if (!m_overlay.isNull())
        p.drawImage(QPoint(0, 0), m_overlay);
}
