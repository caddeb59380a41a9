#pragma once
// The video window: paints the newest camera frame stretched to its rectangle (no aspect kept,
// nearest-neighbour, as the renderer drew it) and the overlay image blended over it by its
// per-pixel alpha. Frames come from the capture thread through a LatestFrameSlot, polled on the
// GUI thread.
#include "capture/model/LatestFrameSlot.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

class VideoSurfaceWidget : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurfaceWidget(QWidget* parent = nullptr);

    // The slot to poll; null stops polling and keeps the last picture.
    void SetSource(LatestFrameSlot* slot);
    // The overlay to blend (null image: none).
    void SetOverlay(const QImage& overlay);
    // Takes a waiting frame, if any, and schedules a repaint; true when one came.
    bool PollFrame();

    const QImage& GetFrameImage() const { return m_frame; }
    const QImage& GetOverlayImage() const { return m_overlay; }
    int64_t ShownFrames() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    LatestFrameSlot* m_slot = nullptr;
    QTimer m_poll;
    platform::RgbFrame m_buffer;
    QImage m_frame;
    QImage m_overlay;
    int64_t m_shown = 0;
};
