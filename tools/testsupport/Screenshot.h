#pragma once
// Screenshots of widgets for a person to look at, and the few pixel questions the
// tests ask of them, so that a blank or half-drawn picture fails its test.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace testsupport {

// Saves a grab of the widget as <build>/screenshots/<name>.png; returns the path or "" on failure.
// `shot`, when given, receives the grabbed picture (RGB32), also when saving failed.
QString SaveScreenshot(QWidget* widget, const QString& name, QImage* shot = nullptr);

// The widget as QWidget::grab() draws it, in RGB32.
QImage Grab(QWidget* widget);

// `child`'s rectangle in the coordinates of `top`, which contains it.
QRect RectIn(const QWidget* child, const QWidget* top);

// Distinct colours in `rect` (clipped to the image).
int CountColours(const QImage& image, const QRect& rect);
// True when `rect` (clipped to the image) holds at most one colour.
bool IsUniform(const QImage& image, const QRect& rect);
// Pixels in `rect` whose red, green and blue each lie within `tolerance` of `colour`.
int CountPixelsNear(const QImage& image, const QRect& rect, QColor colour, int tolerance = 0);
// Pixels in `rect` close to the text colour of `widget`'s palette (its foreground role):
// what drawn text leaves after anti-aliasing. None where no text is drawn, and none where
// nothing of the widget's background colour (its background role) shows around it.
int TextPixels(const QImage& image, const QRect& rect, const QWidget* widget);
// The labels of the push buttons of `top` that show in `shot`, a grab of `top`: visible,
// with their text drawn inside them. Sorted, so a test can name them all.
std::vector<std::string> ButtonsShown(const QImage& shot, const QWidget* top);

}  // namespace testsupport
