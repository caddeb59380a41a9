/*
 * Turns a raw bottom-up pixel buffer into a picture and paints it stretched over the dialog.
 * SetImageFormat sizes the buffer and has to come first; the caller then fills it through Buffer.
 * Each paint builds the picture anew from those bytes, so later changes to the buffer show up with
 * the next paint. If the dimensions and the byte count do not fit together, the paint draws a grey
 * notice instead.
 */
#include "capture/ui/ShowBgrImageDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyle>

QImage BackgroundImageOf(const uint8_t* bytes, int64_t byteSize, int width, int height)
{
    if (!bytes || width <= 0 || height <= 0 || byteSize <= 0)
        return QImage();
    const int64_t pixels = static_cast<int64_t>(width) * height;
    // Integer division drops the row padding from the bytes per pixel: 641 x 480 in 24 bits has
    // 923520 bytes, and 923520 / 307680 gives 3, hence 24.
    const int64_t bits = byteSize / pixels * 8;
    if (bits != 24 && bits != 32)
        return QImage();
    // A 24-bit row is rounded up to a multiple of 4 bytes, so 641 pixels take 1924 bytes and not
    // 1923.
    const int64_t stride =
        bits == 24 ? (3 * static_cast<int64_t>(width) + 3) & ~int64_t(3) : 4 * int64_t(width);
    if (stride > INT32_MAX || byteSize < stride * height)
        return QImage();
    // Rows are stored bottom-up: the wrapped picture is mirrored into a copy of its own.
    QImage image = QImage(bytes, width, height, static_cast<qsizetype>(stride),
                          bits == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32)
                       .mirrored(false, true);
    if (bits == 32)
        image = image.convertToFormat(QImage::Format_RGB32);  // the unused fourth byte may be anything
    for (int y = 0; bits == 32 && y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return image;
}

CShowBgrImageDialog::CShowBgrImageDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ShowBgrImageDialog"));
    setWindowTitle(QStringLiteral("Background Image"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
    setSizeGripEnabled(true);
}

void CShowBgrImageDialog::SetImageFormat(int64_t byteSize, int width, int height)
{
    // A size outside 1 to 2^31 leaves the buffer empty, and Picture then returns a null image.
    if (byteSize <= 0 || byteSize > (int64_t(1) << 31))
        byteSize = 0;
    m_buffer.assign(static_cast<size_t>(byteSize), 0);
    m_width = width;
    m_height = height;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    // A zero or negative size leaves the bit count at 0, which shows "not ready".
    m_bitCount = width > 0 && height > 0 ? static_cast<int>(byteSize / pixels * 8) : 0;
}

QImage CShowBgrImageDialog::Picture() const
{
    return BackgroundImageOf(m_buffer.data(), static_cast<int64_t>(m_buffer.size()), m_width, m_height);
}

// Takes half the primary screen's width, so 1920 gives 960 x 720. An explicit call also sets
// m_placed, so the first show keeps the geometry set since.
void CShowBgrImageDialog::PlaceOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int width = screenWidth / 2;
    // The client area keeps the 4:3 shape of the video.
    resize(width, width * 3 / 4);
    move(frame, caption);
    m_placed = true;
}

void CShowBgrImageDialog::showEvent(QShowEvent* e)
{
    if (!m_placed)
        PlaceOnScreen();
    QDialog::showEvent(e);
}

void CShowBgrImageDialog::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    update();
}

void CShowBgrImageDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QImage image = Picture();
    if (!image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), image);
        return;
    }
    p.fillRect(rect(), QColor(128, 128, 128));
    p.setPen(QColor(192, 192, 192));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Backround image is not ready."));
}
