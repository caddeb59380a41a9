#pragma once
// "Video Library": the recording and the archive folder side by side, each a sortable list of
// its .avi and .dvt files with date and size, and the free space of its volume. Files are
// previewed (single frames of an .avi file through the shared AVI reader), copied, moved (also by
// dragging rows onto the other list) and deleted; both folders can be changed.
//
// Nothing outside the two folders is touched: Copy, Move and dropping towards a folder that is
// empty or missing are disabled, and no operation runs from a folder that is not there.
#include "capture/model/FileOps.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class AviReader;
class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class VDXListCtrlEx;

// The preview window's picture: the frame shown, or the grey placeholder.
class CPreviewVideoArea : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewVideoArea(QWidget* parent = nullptr);
    void SetFrame(const QImage& frame);
    const QImage& Frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_frame;
};

// The one preview of the process: the reader of the previewed file and its frame count. It
// outlives the library dialog; it is released before every file operation so no previewed file
// is held open.
struct PreviewGraph {
    std::unique_ptr<AviReader> reader;
    int frameCount = 0;
    std::string path;
    QPointer<CPreviewVideoArea> window;
};
PreviewGraph& ThePreviewGraph();
// Opens the file for the window and shows its first frame; false when it cannot be read (the
// window then shows its placeholder).
bool BuildPreviewGraph(const std::string& path, CPreviewVideoArea* window);
void ReleasePreviewGraph();
// Shows the frame at the position (0..100) of the file: position x count / 100, at most count - 1.
void SeekPreviewGraph(int position);

// Where the preview opens when no placement was kept (a first start): beside the library, on
// the side of the screen with more room, 640 x 480 or as much of it as that side holds, and
// over the screen's edge side only when neither side holds 320 pixels.
QRect PreviewBesideLibrary(const QRect& library, const QRect& screen);

// "Preview": the picture of one file and a seek bar. Closing only hides it.
class CVideoLibPreview : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 164;

    CVideoLibPreview(QWidget* owner, int width, int height, int left, int top);

    CPreviewVideoArea* VideoArea() const { return m_area; }
    QSlider* SeekBar() const { return m_seek; }
    // The placement to hand back: the given size at the last position.
    int GetLeft() const { return m_left; }
    int GetTop() const { return m_top; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    void DrawPlaceholder();

protected:
    void moveEvent(QMoveEvent* e) override;

private:
    CPreviewVideoArea* m_area = nullptr;  // 1020
    QSlider* m_seek = nullptr;  // 1021
    int m_width, m_height, m_left, m_top;
};

class CVideoLibrary : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 163;

    explicit CVideoLibrary(QWidget* parent = nullptr);
    ~CVideoLibrary() override;

    void SetRecordingFolder(const std::string& folder) { m_recordingFolder = folder; }
    void SetArchiveFolder(const std::string& folder) { m_archiveFolder = folder; }
    void SetPreviewPlacement(int width, int height, int left, int top);
    const std::string& GetRecordingFolder() const { return m_recordingFolder; }
    const std::string& GetArchiveFolder() const { return m_archiveFolder; }
    void GetPreviewPlacement(int& width, int& height, int& left, int& top) const;

    // The opening steps (showEvent runs them; tests call them before looking).
    void Initialize();
    void FillFileList(VDXListCtrlEx* list, const std::string& folder);
    void UpdateFolderLabels();
    // A click on a row of a list (row -1: beside the rows).
    void OnListClick(VDXListCtrlEx* list, int row);
    void ShowPreview();
    void OnChangeFolders();
    void OnDelete();
    void OnCopy();
    void OnMove();
    // The selected rows of the source list moved to the other folder; false when refused.
    bool DropRows(VDXListCtrlEx* source);
    void OnDone();
    // The close box (and Escape): the preview released, its placement kept, the rows dropped.
    void reject() override;

    VDXListCtrlEx* RecordingList() const { return m_recordingList; }
    VDXListCtrlEx* ArchiveList() const { return m_archiveList; }
    VDXListCtrlEx* ActiveList() const { return m_active; }
    QPushButton* Button(int id) const;
    QCheckBox* ConfirmBox() const { return m_confirm; }
    QLabel* Label(int id) const;
    CVideoLibPreview* PreviewWindow() const { return m_preview; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    const std::string& FolderOf(const VDXListCtrlEx* list) const;
    VDXListCtrlEx* OtherOf(const VDXListCtrlEx* list) const;
    // The other folder is there to copy or move into.
    bool CanTransferFrom(const VDXListCtrlEx* list) const;
    void UpdateButtons();
    void RunOperation(FileOpKind kind, VDXListCtrlEx* source);
    void StorePlacement();
    void ClosePreview();

    std::string m_recordingFolder, m_archiveFolder;
    int m_previewWidth = 640, m_previewHeight = 480, m_previewLeft = 0, m_previewTop = 0;
    VDXListCtrlEx* m_recordingList = nullptr;  // 1013
    VDXListCtrlEx* m_archiveList = nullptr;  // 1012
    VDXListCtrlEx* m_active = nullptr;
    QCheckBox* m_confirm = nullptr;  // 1019
    std::vector<std::pair<int, QPushButton*>> m_buttons;
    std::vector<std::pair<int, QLabel*>> m_labels;
    QPointer<CVideoLibPreview> m_preview;
    bool m_initialized = false;
    bool m_finished = false;
};
