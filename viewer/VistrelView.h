#pragma once
// The view of the camera field (1024 x 768, y upwards): grid, axes and the document's tails,
// drawn through one off-screen image per paint. Its 80 ms timer drives the polling.
#include "viewer/model/VistrelDoc.h"
#include "viewer/model/VistrelSettings.h"

#include <QAbstractScrollArea>
#include <QPen>
#include <QTimer>

class QPainter;
class QPrinter;

namespace vistrel {

class CVistrelView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kTimerId = 452;
    static constexpr int kTimerMs = 80;
    static constexpr int kFieldWidth = 1024;
    static constexpr int kFieldHeight = 768;

    CVistrelView(CVistrelDoc& doc, const VistrelSettings& settings, QWidget* parent = nullptr);

    void CreatePens();
    // After a poll: auto-scroll, then invalidate the region of the tails.
    void OnUpdate();
    // Draws the field into the painter over a rectangle of the given size (scales from it).
    void DrawArena(QPainter& p, int width, int height);
    QPoint ToScreen(int x, int y) const;
    void StopTimer() { m_timer.stop(); }
    // One page: the field over the middle half of the printable area.
    void PrintPage(QPrinter& printer);
    void OnFilePrint();
    void OnFilePrintPreview();
    // The rectangle the last update invalidated (viewport coordinates); empty when none.
    QRect lastInvalidated() const { return m_lastInvalidated; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollSizes();
    QSize FieldSize() const;
    void DrawTail(QPainter& p, const Tail& tail, uint32_t colour);
    void DrawArrow(QPainter& p, const Tail& from, const Tail& to, uint32_t colour);

    CVistrelDoc& m_doc;
    const VistrelSettings& m_settings;
    QTimer m_timer;
    QPen m_axisPen, m_gridPen;
    double m_scaleX = 1, m_scaleY = 1;
    QRect m_lastInvalidated;
};

QColor FromColorRef(uint32_t bgr);
// The demo keys: the new mode for a key in a mode, or -1 when the key means nothing.
int DemoKeyMode(char key, int mode);

}  // namespace vistrel
