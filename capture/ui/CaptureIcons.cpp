/*
 * Paints the command icons in code instead of loading image files. CaptureCommandIcon asks Render
 * for a 16- and a 24-pixel pixmap; Render scales a painter so that 16 units span the pixmap and
 * hands it to DrawGlyph, which picks the shapes by command id. Nothing is cached between calls, so
 * a change of video size mode shows only when the caller requests a new icon.
 */
#include "capture/ui/CaptureIcons.h"

#include "capture/model/CaptureCommands.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kInk(40, 60, 90);
const QColor kFolder(230, 190, 80);

// Draws the glyph on a 16-unit grid scaled to the pixmap.
void DrawGlyph(QPainter& p, int id, int videoSizeMode)
{
    // Default outline for the cases that set no pen of their own. No case restores pen or brush,
    // because Render opens a new painter for a single glyph; a second glyph on the same painter
    // would inherit the colours.
    p.setPen(QPen(kInk, 1.2));
    switch (id) {
    case ID_FILE_VIDEO_LIBRARY:
        p.setBrush(QColor(90, 110, 140));
        p.drawRect(QRectF(2, 3, 12, 10));
        p.setBrush(Qt::white);
        // Three pairs of holes, 4 units apart: x = 3, 7 and 11, each 2 wide, so the last ends at
        // 13, inside the frame's right edge at 14.
        for (int i = 0; i < 3; ++i) {
            p.drawRect(QRectF(3 + 4 * i, 4, 2, 1.5));
            p.drawRect(QRectF(3 + 4 * i, 10.5, 2, 1.5));
        }
        break;
    case ID_FILE_LOAD_SETTINGS:
    case ID_FILE_DATA_FOLDERS:
        p.setBrush(kFolder);
        p.drawRect(QRectF(1.5, 5, 13, 8.5));
        p.drawRect(QRectF(1.5, 3.5, 5, 1.5));
        if (id == ID_FILE_DATA_FOLDERS) {
            p.setBrush(QColor(250, 220, 120));
            p.drawRect(QRectF(4.5, 7.5, 10, 6));
        }
        break;
    case ID_FILE_SAVE_SETTINGS:
    case ID_FILE_SAVE_SETTINGS_AS:
        p.setBrush(QColor(70, 100, 170));
        p.drawRect(QRectF(2, 2, 12, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2, 7, 4.5));
        p.drawRect(QRectF(4, 9, 8, 5));
        if (id == ID_FILE_SAVE_SETTINGS_AS) {
            p.setPen(QPen(Qt::red, 1.5));
            p.drawLine(QPointF(9, 15), QPointF(15, 9));
        }
        break;
    case ID_FILE_FACTORY_SETTINGS: {
        p.setPen(QPen(QColor(0, 130, 60), 2));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60 to 350 degrees, and the 70-degree gap leaves room for the arrowhead
        // over its starting end.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
        p.setBrush(QColor(0, 130, 60));
        p.drawPolygon(QPolygonF({QPointF(9, 1), QPointF(13, 4), QPointF(8.5, 6)}));
        break;
    }
    case ID_FILE_EQUIPMENT:
        p.setBrush(QColor(160, 160, 170));
        p.drawRect(QRectF(2, 5, 12, 7));
        p.setBrush(QColor(0, 200, 0));
        p.drawEllipse(QRectF(3.5, 7, 2.5, 2.5));
        p.drawLine(QPointF(8, 8.5), QPointF(12.5, 8.5));
        break;
    case ID_DVR_ARM:
        p.setPen(QPen(QColor(200, 120, 0), 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.setBrush(QColor(200, 120, 0));
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case ID_DVR_RECORD:
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(220, 20, 20));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        break;
    case ID_DVR_PAUSE:
        // Without a pen the bars keep their exact size. The 1.2-unit outline would reach 0.6 past
        // each edge and shrink the 2-unit gap between the bars to 0.8.
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(4, 3, 3, 10));
        p.drawRect(QRectF(9, 3, 3, 10));
        break;
    case ID_DVR_STOP:
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    case ID_TRACKER_CONTOUR:
        p.setPen(QPen(QColor(0, 150, 0), 1.6));
        p.setBrush(QColor(0, 150, 0, 70));
        p.drawEllipse(QRectF(2, 4, 12, 8));
        break;
    case ID_TRACKER_LED:
        p.setPen(QPen(QColor(200, 30, 30), 1.2));
        // Eight rays, 45 degrees apart, from radius 4.5 to 7 around the centre (8, 8). The end
        // points are transformed rather than the painter, which keeps its grid scale for the lamp.
        // For i = 2 the ray runs from (8, 12.5) to (8, 15).
        for (int i = 0; i < 8; ++i) {
            QTransform t;
            t.translate(8, 8);
            t.rotate(45.0 * i);
            p.drawLine(t.map(QPointF(4.5, 0)), t.map(QPointF(7, 0)));
        }
        p.setBrush(QColor(255, 60, 60));
        p.drawEllipse(QRectF(5, 5, 6, 6));
        break;
    case ID_TRACKER_COLORS:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 30, 30));
        p.drawEllipse(QRectF(1.5, 2, 6, 6));
        p.setBrush(QColor(30, 180, 30));
        p.drawEllipse(QRectF(8.5, 2, 6, 6));
        p.setBrush(QColor(40, 80, 230));
        p.drawEllipse(QRectF(5, 8.5, 6, 6));
        break;
    case ID_TRACKER_WIZARD:
        p.setPen(QPen(QColor(90, 60, 30), 2));
        p.drawLine(QPointF(3, 13), QPointF(10, 6));
        p.setPen(QPen(QColor(230, 180, 0), 1.2));
        p.setBrush(QColor(255, 220, 0));
        p.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(13, 4), QPointF(15.5, 4.5), QPointF(13.5, 6.5),
                                 QPointF(14, 9.5), QPointF(12, 8), QPointF(10, 9.5), QPointF(10.5, 6.5),
                                 QPointF(8.5, 4.5), QPointF(11, 4)}));
        break;
    case ID_VIEW_VIDEO:
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(1.5, 3, 13, 9));
        p.setBrush(QColor(120, 180, 240));
        p.drawRect(QRectF(3, 4.5, 10, 6));
        p.drawLine(QPointF(6, 14), QPointF(10, 14));
        break;
    case ID_VIEW_PROPERTIES:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2, 2, 12, 12));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(4, 4.5 + 2.5 * i), QPointF(12, 4.5 + 2.5 * i));
        break;
    case ID_VIEW_ARENA:
        p.setBrush(QColor(200, 230, 200));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(QColor(0, 120, 0), 1.2, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    case ID_VIEW_MESSAGES:
        p.setBrush(QColor(255, 255, 220));
        p.drawRoundedRect(QRectF(1.5, 2, 13, 9), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(4, 11), QPointF(4, 14.5), QPointF(7.5, 11)}));
        p.drawLine(QPointF(4, 5), QPointF(12, 5));
        p.drawLine(QPointF(4, 8), QPointF(10, 8));
        break;
    case ID_VIEW_VIDEO_SIZE:
        p.setBrush(Qt::NoBrush);
        // The only use of the mode: 0 takes the first picture, any other value the second.
        if (videoSizeMode == 0) {
            // Full: the picture stretched to the window.
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(QColor(120, 180, 240));
            p.drawRect(QRectF(3, 3, 10, 10));
        } else {
            // Rational: 4:3 kept inside the window.
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(QColor(120, 180, 240));
            p.drawRect(QRectF(3, 4.5, 10, 7.5));
        }
        break;
    default:
        // An id without a glyph gets a plain grey square, so its button is not left empty.
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    }
}

QPixmap Render(int id, int videoSizeMode, int size)
{
    QPixmap pm(size, size);
    // A new QPixmap has undefined contents, and it must be filled before a painter is open on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The divisor is floating point on purpose: 24 / 16.0 gives 1.5, while integer division would
    // give 1 and leave the large icon partly empty. Pen widths scale along.
    p.scale(size / 16.0, size / 16.0);
    DrawGlyph(p, id, videoSizeMode);
    return pm;
}

}  // namespace

QIcon CaptureCommandIcon(int commandId, int videoSizeMode)
{
    QIcon icon;
    icon.addPixmap(Render(commandId, videoSizeMode, 16));
    icon.addPixmap(Render(commandId, videoSizeMode, 24));
    return icon;
}
