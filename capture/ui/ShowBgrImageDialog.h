#pragma once
// "Background Image": the tracking filter's background image, stretched over the window, or
// "not ready" when there is none or its format does not hold up.
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <vector>

// The picture of a bottom-up 24- or 32-bit image buffer; null unless width and height are
// positive, the bit count (byte size / (width x height) x 8) is 24 or 32 and the buffer holds
// every row with its stride.
QImage BackgroundImageOf(const uint8_t* bytes, int64_t byteSize, int width, int height);

class CShowBgrImageDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 108;

    explicit CShowBgrImageDialog(QWidget* parent = nullptr);

    // Prepares the buffer the caller then fills.
    void SetImageFormat(int64_t byteSize, int width, int height);
    uint8_t* Buffer() { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    size_t BufferSize() const { return m_buffer.size(); }
    int GetBitCount() const { return m_bitCount; }
    // The picture painted (null: "not ready").
    QImage Picture() const;
    void PlaceOnScreen();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    std::vector<uint8_t> m_buffer;
    int m_width = 0, m_height = 0, m_bitCount = 0;
    bool m_placed = false;
};
