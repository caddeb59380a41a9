#pragma once
// The video view: the current frame of the open video with the grid, the points
// and tails of the shown Coordinates markers, the zones, and click entry of
// coordinates. All drawing goes through render(), which painting, printing and
// the tests share.

#include "framework/widgets/PrintableView.h"
#include "framework/widgets/ZentPane.h"
#include "markup/ui/VideoViewGeometry.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class CMarker;
class CVidarraDoc;
class QMenu;
class QPainter;
class QPrinter;
struct VideoSettings;

// Commands of the view's context menu (menu 205) and the print commands.
enum VideoViewCommand : int {
    ID_VIDEO_RESIZE_TO_FIT = 33157,
    ID_VIDEO_CLEAR_TAILS = 33257,
    ID_VIDEO_SHOW_COMPLETE_TAIL = 33273,
    ID_VIDEO_PROPERTIES = 33108,
    ID_VIDEO_FILE_PRINT = 57607,
    ID_VIDEO_FILE_PRINT_DIRECT = 57608,
    ID_VIDEO_FILE_PRINT_PREVIEW = 57609,
};
inline constexpr int IDR_VIDEO_MENU = 205;

// The pixels of a decoded frame (a 24-bit DIB of dibSize bytes, rows bottom-up) as an image that
// wraps them without a copy; a null image when the buffer cannot hold the picture.
QImage WrapDibImage(uint8_t* dib, int64_t dibSize, int width, int height);

inline constexpr const char* kEntryCursorFormat = "Click to enter coordinates x=%d, y=%d";

class CVideoView : public QWidget, public CZentView, public CPrintableView {
    Q_OBJECT
public:
    explicit CVideoView(QWidget* parent = nullptr);
    ~CVideoView() override;

    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;

    // Draws the frame and the overlays into a client area of W x H pixels
    // (decoding first when the current frame changed).
    void render(QPainter& painter, int W, int H);

    void LayoutVideo(bool fit);
    void ClearTails();
    bool IsEntryCursorActive() const;

    // Commands.
    void OnResizeToFit();
    void OnClearTails();
    void OnShowCompleteTail();
    void OnProperties();
    void OnFilePrint() override;
    void OnFilePrintDirect() override;
    void OnFilePrintPreview() override;
    // What OK of the properties dialog does with its values.
    void ApplyVideoViewProperties(const VideoSettings& values);
    // Prints one page: the picture in a 6-inch square with the file name and date.
    void PrintPage(QPrinter& printer);
    // The page on any device: printable area horzRes x vertRes pixels, px and py pixels per inch.
    void PrintTo(QPainter& painter, int horzRes, int vertRes, int px, int py);

    // The context menu as it would open now (check marks set); the caller owns it.
    QMenu* CreateContextMenu(QWidget* parent);

    // Read access for the pane, printing and the tests.
    const VideoLayout& GetLayout() const { return m_layout; }
    int GetLastDecodedFrame() const { return m_lastDecodedFrame; }
    bool IsEntryPending() const { return m_entryPending != 0; }
    bool GetShowCompleteTail() const { return m_showCompleteTail; }
    const CVideoTail& GetTail(int slot) const { return m_tails[static_cast<size_t>(slot)]; }
    bool HasFrameBuffer() const { return !m_frameImage.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // Frees the old frame buffer and makes one for the open video.
    void OpenFrameBuffer(CVidarraDoc* doc);
    void DrawFrameAndOverlays(QPainter& p, int W, int H);
    void TellDecodeFailure(int frame, const std::string& path);
    void DrawGrid(QPainter& p, int W, int H);
    void DrawCompleteTails(QPainter& p, CVidarraDoc* doc);
    void DrawCompleteTail(QPainter& p, const CMarker* marker);
    void DrawCurrentPoints(QPainter& p, CVidarraDoc* doc);
    void DrawTail(QPainter& p, const CVideoTail& tail, int counter, COLORREF color);
    void DrawCrosshair(QPainter& p, COLORREF color, int x, int y);
    void DrawZones(QPainter& p, CVidarraDoc* doc);
    void DrawZone(QPainter& p, const CMarker* marker);
    void DrawEntryCursor(QPainter& p, int mx, int my);
    void DrawStatusText(QPainter& p, const QString& text, COLORREF color);
    VideoSettings& Settings() const;
    static CVidarraDoc* Document();

    int m_lastDecodedFrame = -1;
    // The video's frames stopped decoding (the file changed on disk, say): told once per video.
    bool m_decodeFailureTold = false;
    // The frame decoded straight into the format and row order the window paints: no
    // conversion or flip between the decoder and the screen.
    QImage m_frameImage;
    int m_entryPending = 0;
    VideoLayout m_layout;
    int m_mouseX = 0;
    int m_mouseY = 0;
    bool m_mouseInside = false;
    bool m_showCompleteTail = false;
    bool m_printing = false;
    // HINT_BEGIN_COORD_ENTRY draws the entry cursor once even with the mouse outside.
    bool m_entryCursorOnce = false;
    std::array<CVideoTail, kVideoTailSlots> m_tails;
    bool m_initialised = false;
};
