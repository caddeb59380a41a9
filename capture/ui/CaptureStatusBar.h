#pragma once
// The capture frame's status bar: text panes, the state picture and the recording progress
// pane, painted from the status model.
#include "capture/model/StatusModel.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QStatusBar;

// One line of text on a filled background, centred or left-aligned 4 pixels in.
class VDXStatusTextPane : public QWidget {
public:
    VDXStatusTextPane(QWidget* parent, const QString& text, bool bold = false, bool centred = true);
    void SetText(const QString& text);
    QString GetText() const { return m_text; }
    void SetTextColor(const QColor& c);
    void SetBackgroundColor(const QColor& c);
    QColor GetBackgroundColor() const { return m_background; }
    // The red byte tells whether the pane is highlighted.
    int GetBackgroundRed() const { return m_background.red(); }
    void SetCentred(bool centred);
    // Width of a text in the pane's font.
    int TextWidth(const QString& text) const;
    // A width that follows the frame's: the pane asks for it but gives way when the frame
    // is made narrower.
    void SetFlexibleWidth(int width);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void PaintBackground(class QPainter& p);

    QString m_text;
    QColor m_textColor = Qt::black;
    QColor m_background;
    bool m_centred = true;
    int m_flexibleWidth = -1;
};

// The cassette picture of the recording state.
class VDXStatusBitmapPane : public QWidget {
public:
    explicit VDXStatusBitmapPane(QWidget* parent);
    void LoadBitmap(int resourceId);
    int GetBitmapId() const { return m_id; }
    // The 27 x 15 cassette of a state picture.
    static QPixmap Cassette(int resourceId);

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int m_id = 0;
    QPixmap m_bitmap;
};

// A text pane with a progress bar under its text.
class VDXRecordingProgressPane : public VDXStatusTextPane {
public:
    explicit VDXRecordingProgressPane(QWidget* parent);
    void SetPercent(int percent);
    int GetPercent() const { return m_percent; }
    void SetBarShown(bool shown);
    void SetBrush(ProgressBrush brush);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_percent = 0;
    bool m_barShown = false;
    ProgressBrush m_brush = ProgressBrush::Grey;
};

// The eleven panes in the frame's status bar.
class CCaptureStatusBar {
public:
    // Replaces the bar's panes (the framework's maker pane among them) by the capture panes.
    CCaptureStatusBar(QStatusBar* bar, QWidget* ownerPane);
    // Texts, colours, pictures and visibility of the model; widths for the client width.
    void Apply(const CStatusModel& model, bool shrunk, int clientWidth);
    // The theme's background for every text pane that is not highlighted.
    void SetThemeBackground(const QColor& c);
    QWidget* Pane(int index) const { return m_panes[index]; }
    VDXStatusTextPane* TextPane(int index) const;
    VDXRecordingProgressPane* Progress() const { return m_progress; }
    VDXStatusBitmapPane* Picture() const { return m_picture; }
    // The width a pane takes when the frame is wide enough.
    int PaneWidth(int index) const;

private:
    QStatusBar* m_bar;
    QWidget* m_panes[STATUS_PANE_COUNT] = {};
    VDXStatusBitmapPane* m_picture = nullptr;
    VDXRecordingProgressPane* m_progress = nullptr;
    QColor m_theme;
};
