#include "tools/testsupport/Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    QString dir = qEnvironmentVariable("VIDARRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath() + "/screenshots";
    if (!QDir().mkpath(dir))
        return {};
    const QString path = dir + "/" + name + ".png";
    return widget->grab().save(path, "PNG") ? path : QString();
}

}  // namespace testsupport
