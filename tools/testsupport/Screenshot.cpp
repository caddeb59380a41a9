#include "tools/testsupport/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

QString SaveScreenshot(QWidget* widget, const QString& name, QImage* shot)
{
    const QPixmap pixmap = widget->grab();
    if (shot)
        *shot = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    QString dir = qEnvironmentVariable("VIDARRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath() + "/screenshots";
    if (!QDir().mkpath(dir))
        return {};
    const QString path = dir + "/" + name + ".png";
    return pixmap.save(path, "PNG") ? path : QString();
}

QImage Grab(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QRect RectIn(const QWidget* child, const QWidget* top)
{
    return QRect(child->mapTo(top, QPoint(0, 0)), child->size());
}

int CountColours(const QImage& image, const QRect& rect)
{
    const QRect r = rect & image.rect();
    QSet<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

bool IsUniform(const QImage& image, const QRect& rect) { return CountColours(image, rect) <= 1; }

int CountPixelsNear(const QImage& image, const QRect& rect, QColor colour, int tolerance)
{
    const QRect r = rect & image.rect();
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - colour.red()) <= tolerance &&
                std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

int TextPixels(const QImage& image, const QRect& rect, const QWidget* widget)
{
    // Anti-aliased glyphs keep their stems close to the pen colour. The tolerance stays
    // under half the contrast with the widget's background, so frames and faces drawn
    // near the background (also greyed-out text on a grey face) do not count.
    const QColor text = widget->palette().color(widget->foregroundRole());
    const QColor back = widget->palette().color(widget->backgroundRole());
    const int contrast = std::max({std::abs(text.red() - back.red()), std::abs(text.green() - back.green()),
                                   std::abs(text.blue() - back.blue())});
    const int tolerance = std::min(60, contrast / 2);
    // Text is seen against its background: a rect with none of it shows no text.
    if (CountPixelsNear(image, rect, back, tolerance) == 0)
        return 0;
    return CountPixelsNear(image, rect, text, tolerance);
}

std::vector<std::string> ButtonsShown(const QImage& shot, const QWidget* top)
{
    std::vector<std::string> shown;
    for (const QPushButton* b : top->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(top))
            continue;
        // Inside the frame only, so the label has to be there, not just the outline;
        // "..." in one-pixel dots leaves the fewest.
        const QRect inner = RectIn(b, top).adjusted(3, 3, -3, -3);
        if (TextPixels(shot, inner, b) >= 2)
            shown.push_back(b->text().toStdString());
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

}  // namespace testsupport
