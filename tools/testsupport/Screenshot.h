#pragma once
#include <QString>

class QWidget;

namespace testsupport {

// Saves a grab of the widget as <build>/screenshots/<name>.png; returns the path or "" on failure.
QString SaveScreenshot(QWidget* widget, const QString& name);

}  // namespace testsupport
