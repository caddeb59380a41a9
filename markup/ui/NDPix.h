#pragma once
// The activity raster: one time-line per spike unit (or channel), continuous channel and shown
// marker over the displayed time window, with a header carrying the time cursor and a label
// area naming the time-lines. The mouse enters, selects and moves occurrences, drags the
// cursor, resizes label area and header and scrolls the rows.

#include "markup/model/RasterLayout.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class CMarker;
class CVidarraDoc;
class QMenu;
class QPainter;
struct ColorSet;

enum RasterCommand : int {
    ID_RASTER_AUTO_LABEL_WIDTH = 33247,
    ID_RASTER_SHOW_UNSORTED = 33123,
    ID_RASTER_HIDE_INVALID = 33195,
    ID_RASTER_UNITS_ON_ONE_LINE = 33109,
    ID_RASTER_MARKERS_ACROSS_ALL = 33172,
    ID_RASTER_MARKERS_ON_TOP = 33183,
    ID_RASTER_LINE_PER_TIMELINE = 33171,
    ID_RASTER_ZOOM_OUT_ROWS = 33141,
    ID_RASTER_ZOOM_IN_ROWS = 33143,
};
inline constexpr int IDR_RASTER_MENU = 204;

enum RasterMouseMode : int {
    RM_NONE = 0,
    RM_DRAG_ROWS = 1,
    RM_LABEL_BORDER = 2,
    RM_HEADER_BORDER = 3,
    RM_CURSOR = 4,
    RM_INTERVAL_END = 5,
    RM_SELECT = 6,
    RM_MOVE = 7,
};

class CNDPix : public QWidget {
    Q_OBJECT
public:
    explicit CNDPix(QWidget* parent = nullptr);
    ~CNDPix() override;

    void OnUpdateHint(int hint);
    // Dirty and repaint; with rows stale also rebuilds the rows first.
    void Invalidate();
    void InvalidateRows();
    void CreatePens();

    void ZoomOutRows();
    void ZoomInRows();
    void ScrollRows(int n);
    void PageRows(bool up);
    // Wheel distance in 1/8 degree; a row per full notch.
    void Wheel(int angleDelta);

    // Prints one page: the raster in a 7 x 5 inch rectangle with the file name and date.
    void PrintTo(QPainter& painter, int horzRes, int vertRes, int px, int py);

    QMenu* CreateContextMenu(QWidget* parent);
    bool ExecuteCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;

    int HitTestOccurrence(int x);
    // Visible row under y (counted from the first row), or -1.
    int RowAtY(int y) const;

    // Read access for the view and the tests.
    const RasterLayout& Layout() const { return m_layout; }
    const std::vector<TimelineRow>& Rows() const { return m_rows; }
    int MouseMode() const { return m_mouseMode; }
    bool IsDirty() const { return m_dirty; }
    int RenderCount() const { return m_renderCount; }
    int TimeToX(double seconds) const;
    int CursorX() const;

    bool m_showUnsorted = true;
    bool m_allUnitsOnOneLine = true;
    bool m_linePerTimeline = false;
    bool m_markersAcrossAll = false;
    int m_markersOnTop = 1;
    bool m_autoAdjustLabelWidth = true;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void BuildTimelines();
    void Recompute(bool zoomLimit);
    int LabelLength(int row) const;
    // Renders everything into the kept image (or, printing, onto the printer).
    void RedrawAll(QPainter& p, int W, int H, bool printing);
    void DrawHeaderAndLabels(QPainter& p, int W, int H, bool printing);
    void DrawTimelines(QPainter& p, int l, int top, int r, int b, bool printing);
    void DrawHighlight(QPainter& p);
    void MoveHighlight(int index);
    int RowTopOfMarker(int markerIndex) const;
    bool IsClickInsertable(const CMarker* marker) const;
    void ButtonDown(const QPoint& pos, Qt::KeyboardModifiers mods);
    // Ends a drag: the button-up actions, also when the grab is lost.
    void EndDrag(const QPoint& pos);
    void UpdateCursorShape(const QPoint& pos);
    void OpenContextMenu(const QPoint& globalPos);
    // Reads the samples the last paint lacked and repaints: a paint draws what is in memory only.
    void ReadWantedTraces();
    const std::vector<TraceLine>* StoredTrace(int channel, const TraceArea& area) const;
    double TimeAtX(int x) const;
    int64_t TicksAtX(int x) const;
    const ColorSet& Colors(bool printing) const;

    RasterLayout m_layout;
    std::vector<TimelineRow> m_rows;
    bool m_rowsBuilt = false;
    bool m_dirty = true;
    bool m_painting = false;
    int m_renderCount = 0;
    QImage m_image;

    // Continuous rows whose samples the cache lacked at the last paint, and the traces read for
    // them afterwards (one a channel).
    struct ChannelTrace {
        int channel = -1;
        TraceArea area;
        std::vector<TraceLine> lines;
    };
    std::vector<ChannelTrace> m_traces;
    std::vector<ChannelTrace> m_tracesWanted;
    bool m_readPosted = false;

    int m_mouseMode = RM_NONE;
    int m_hover = -1;
    bool m_hoverEnd = false;
    int m_highlight = -1;
    int m_highlightMarker = -1;
    bool m_highlightEnd = false;
    int m_dragX = 0;
    int m_dragY = 0;
    int m_dragBase = 0;
    int m_wheelRest = 0;
    QPoint m_lastMouse;

    double m_lastStart = -1.0;
    double m_lastEnd = -1.0;
    double m_lastPixelsPerTick = 0.0;

    std::array<QColor, 27> m_unitColors;
    std::array<QColor, 27> m_printUnitColors;
    QColor m_invalid, m_grid, m_printInvalid, m_printGrid;

    QCursor m_rowDragCursor;  // 139
    QCursor m_intervalEndCursor;  // 137
    QCursor m_moveCursor;  // 140
};
