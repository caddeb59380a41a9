/*
 * Puts a raster, two time labels, two zoom buttons and a scroll bar into one widget that is also a
 * document view and a source of printed pages. CActivityPane gives that view its title and default
 * size. The scroll position, page and maximum are kept as plain members beside the scroll bar, and
 * the accessors hand out the child widgets themselves.
 */
#pragma once
// The activity pane: the raster with, below it, the window's start and end times, the zoom
// buttons and the scroll bar that moves the window through the data.

#include "framework/widgets/PrintableView.h"
#include "framework/widgets/ZentPane.h"

#include <QWidget>

// Forward declarations are enough here because the header uses these types only through pointers
// and references.
class CNDPix;
class QLabel;
class QPushButton;
class QPrinter;
class QScrollBar;

inline constexpr int ID_ACTIVITY_PANE = 33340;

// QWidget must stay the first base: Qt's meta-object compiler requires the QObject side to come
// first under multiple inheritance.
class CActivityView : public QWidget, public CZentView, public CPrintableView {
    Q_OBJECT
public:
    explicit CActivityView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;

    void UpdateScrollBar();
    void UpdateTimeLabels();
    void OnZoomOut();
    void OnZoomIn();
    // One scroll-bar action (QAbstractSlider::SliderAction), or the thumb's release (-1).
    void OnScroll(int action);

    void OnFilePrint() override;
    void OnFilePrintDirect() override;
    void OnFilePrintPreview() override;
    void PrintPage(QPrinter& printer);

    CNDPix* Raster() const { return m_raster; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    QLabel* StartLabel() const { return m_start; }
    QLabel* EndLabel() const { return m_end; }
    QPushButton* ZoomOutButton() const { return m_zoomOut; }
    QPushButton* ZoomInButton() const { return m_zoomIn; }
    int ScrollPosition() const { return m_position; }
    int ScrollMaximum() const { return m_maximum; }
    int ScrollPage() const { return m_page; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void LayOut();
    double TicksPerPixel() const;

    // The six child pointers have no initialisers, so the constructor must set them before an
    // accessor is called.
    CNDPix* m_raster;
    QLabel* m_start;
    QLabel* m_end;
    QPushButton* m_zoomOut;
    QPushButton* m_zoomIn;
    QScrollBar* m_scroll;
    int m_line = 5;
    int m_page = 100;
    int m_maximum = 1000;
    int m_position = 0;
    int m_lastRedrawPosition = 0;
    bool m_initialised = false;
};

class CActivityPane : public CZentPane {
public:
    CActivityPane();
    QString GetTitle() const override { return QStringLiteral("Activity"); }
    QSize GetDefaultSize() const override { return QSize(800, 250); }
};
