/*
 * Runs a dialog that shows the recorded files of two folders side by side and lets the user
 * preview, delete, copy or move them. A click in a list, or a drag out of it, makes that list the
 * active one, and the buttons and the preview work on its selected rows. Delete, Copy, Move and
 * drops between the lists go through RunOperation, which lets go of the previewed file first and
 * refills the affected lists from disk afterwards. The open file and the widget it is drawn in sit
 * in one PreviewGraph shared by free functions, so the graph must be released before that widget
 * is destroyed. Columns and rows are built at the first show, not in the constructor.
 */
#include "capture/ui/VideoLibrary.h"

#include "capture/model/CaptureConfig.h"
#include "capture/model/LibraryFiles.h"
#include "capture/model/MessageCodes.h"
#include "capture/ui/ChooseDir.h"
#include "capture/ui/VDXListCtrlEx.h"
#include "platform/MessageSink.h"
#include "video/AviReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Each number serves twice: in decimal it is the widget's object name, and it is the key by which
// Button() and Label() find the widget.
enum LibraryControl : int {
    IDC_RECORDING_TITLE = 1006,
    IDC_RECORDING_PATH = 1007,
    IDC_RECORDING_FREE = 1008,
    IDC_ARCHIVE_TITLE = 1009,
    IDC_ARCHIVE_PATH = 1010,
    IDC_ARCHIVE_FREE = 1011,
    IDC_PREVIEW = 1014,
    IDC_CHANGE_FOLDERS = 1015,
    IDC_DELETE = 1016,
    IDC_MOVE = 1017,
    IDC_COPY = 1018,
    IDC_DONE = 1,
};

// Decides whether a clicked row can be previewed; a mixed-case ending such as ".Avi" is refused.
// Names under four characters must return early, because size() - 4 would wrap around and substr
// would throw.
bool IsPreviewName(const std::string& name)
{
    // Exactly these two endings: the filter writes ".AVI", older recordings ".avi".
    if (name.size() < 4)
        return false;
    const std::string end = name.substr(name.size() - 4);
    return end == ".avi" || end == ".AVI";
}

// The blank test comes first, so a folder that was not set counts as absent without the disk being
// asked.
bool FolderIsThere(const std::string& folder) { return !IsAllBlanks(folder) && IsExistingFolder(folder); }

}  // namespace

// --- The preview ---

CPreviewVideoArea::CPreviewVideoArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("1020"));
    setMinimumSize(64, 48);
}

// A null image is a valid argument: the next paint then shows the grey placeholder with its hint
// instead of a picture.
void CPreviewVideoArea::SetFrame(const QImage& frame)
{
    m_frame = frame;
    update();
}

void CPreviewVideoArea::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_frame.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The frame is stretched to the whole widget, so its proportions follow the window and not
        // the video.
        p.drawImage(rect(), m_frame);
        return;
    }
    p.fillRect(rect(), QColor(128, 128, 128));
    p.setPen(QColor(192, 192, 192));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("Click item for preview."));
}

// One graph for the whole process, created at the first call; opening another preview therefore
// replaces the current one.
PreviewGraph& ThePreviewGraph()
{
    static PreviewGraph graph;
    return graph;
}

// Closes the file and returns the shared graph to its empty state. It may be called with nothing
// open, as the null tests skip the reader and the window. The window is a plain pointer that gets
// drawn into here, so this has to run while that widget still exists.
void ReleasePreviewGraph()
{
    PreviewGraph& g = ThePreviewGraph();
    if (g.reader)
        g.reader->CloseAviFile();
    g.reader.reset();
    g.frameCount = 0;
    g.path.clear();
    if (g.window)
        g.window->SetFrame(QImage());
    g.window = nullptr;
}

namespace {

// Returns a null image when the frame cannot be decoded, which SeekPreviewGraph takes as a sign to
// keep the picture already shown.
QImage DecodePreviewFrame(AviReader& reader, int frame)
{
    const AviFileInfo& info = reader.Info();
    std::vector<uint8_t> dib(static_cast<size_t>(info.dibSize));
    if (reader.DecodeAviFrame(frame, dib.data()) != AVI_DECODE_OK)
        return QImage();
    // DIB rows are padded to a multiple of four bytes: 5 pixels need 15 bytes and take (15 + 3) &
    // ~3 = 16, while 4 pixels need 12 and stay at 12.
    const int stride = (3 * info.width + 3) & ~3;
    // The pixels start after the header, in blue-green-red order. The vertical flip turns the
    // bottom-up rows of a DIB into the top-down order of QImage.
    return QImage(dib.data() + kAviDibHeaderSize, info.width, info.height, stride, QImage::Format_BGR888)
        .mirrored(false, true);
}

}  // namespace

// The previous file is released before the new one is tried, so a failure leaves the graph empty
// and not on the old video. True means that the file opened and has at least one frame, not that
// the first frame could be decoded.
bool BuildPreviewGraph(const std::string& path, CPreviewVideoArea* window)
{
    ReleasePreviewGraph();
    PreviewGraph& g = ThePreviewGraph();
    auto reader = std::make_unique<AviReader>();
    AviFileInfo info;
    if (reader->OpenAviFile(path, info) != AVI_OPEN_OK || info.frameCount <= 0)
        return false;
    g.reader = std::move(reader);
    g.frameCount = info.frameCount;
    g.path = path;
    g.window = window;
    // Comes last because the seek reads the reader, the frame count and the window from the graph.
    SeekPreviewGraph(0);
    return true;
}

// Position is a percentage of the video, clamped to 0..100. With 250 frames, 50 gives frame 125,
// while 100 gives 250 and is held at 249, the last valid index. The product is formed in 64 bits
// so that a large frame count cannot overflow it.
void SeekPreviewGraph(int position)
{
    PreviewGraph& g = ThePreviewGraph();
    if (!g.reader || g.frameCount <= 0)
        return;
    const int64_t frame =
        std::min<int64_t>(int64_t(std::clamp(position, 0, 100)) * g.frameCount / 100, g.frameCount - 1);
    const QImage image = DecodePreviewFrame(*g.reader, static_cast<int>(frame));
    if (g.window && !image.isNull())
        g.window->SetFrame(image);
}

CVideoLibPreview::CVideoLibPreview(QWidget* owner, int width, int height, int left, int top)
    : QDialog(owner),
      m_width(width),
      m_height(height),
      m_left(left),
      m_top(top)
{
    setObjectName(QStringLiteral("VideoLibPreview"));
    setWindowTitle(QStringLiteral("Preview"));
    setWindowIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    setModal(false);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_area = new CPreviewVideoArea(this);
    layout->addWidget(m_area, 1);
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("1021"));
    m_seek->setRange(0, 100);
    m_seek->setValue(0);
    layout->addWidget(m_seek);
    // The slider acts on the shared graph rather than on this dialog; with no file open the seek
    // returns at once.
    connect(m_seek, &QSlider::valueChanged, this, [](int v) { SeekPreviewGraph(v); });
    // A smaller requested size is raised, so 100 x 50 opens as 160 x 120.
    resize(std::max(width, 160), std::max(height, 120));
    move(left, top);
}

void CVideoLibPreview::DrawPlaceholder() { m_area->SetFrame(QImage()); }

// For a window, x() and y() include the frame, as move() does in the constructor, so a stored
// corner puts the window back in the same place.
void CVideoLibPreview::moveEvent(QMoveEvent* e)
{
    QDialog::moveEvent(e);
    m_left = x();
    m_top = y();
}

// --- The library ---

CVideoLibrary::CVideoLibrary(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VideoLibrary"));
    setWindowTitle(QStringLiteral("Video Library"));
    setWindowIcon(style()->standardIcon(QStyle::SP_DirIcon));
    setSizeGripEnabled(true);
    resize(820, 520);

    // Creates a label and registers it under its id; Label() finds only what was added here.
    auto label = [this](int id, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setObjectName(QString::number(id));
        m_labels.emplace_back(id, l);
        return l;
    };
    auto button = [this](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        // Push buttons in a QDialog are auto-default otherwise, and Enter could then trigger one
        // of them, Delete included.
        b->setAutoDefault(false);
        m_buttons.emplace_back(id, b);
        return b;
    };

    auto* grid = new QGridLayout(this);
    // Builds one half of the dialog: title and free space on top, the path below, then the list.
    // The list pointer is taken by reference, so the call fills in the member.
    auto side = [&](int column, int titleId, const char* title, int pathId, int freeId, VDXListCtrlEx*& list,
                    int listId) {
        auto* head = new QHBoxLayout;
        head->addWidget(label(titleId, title));
        head->addStretch(1);
        head->addWidget(label(freeId, "Free Space: N/A"));
        grid->addLayout(head, 0, column);
        QLabel* path = label(pathId, "N/A");
        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(path, 1, column);
        list = new VDXListCtrlEx(this);
        list->setObjectName(QString::number(listId));
        grid->addWidget(list, 2, column);
        // cellClicked is not sent for presses on the empty area below the rows; eventFilter picks
        // those up from the viewport.
        list->viewport()->installEventFilter(this);
    };
    side(0, IDC_RECORDING_TITLE, "Recording Folder", IDC_RECORDING_PATH, IDC_RECORDING_FREE, m_recordingList,
         1013);
    side(1, IDC_ARCHIVE_TITLE, "Archive Folder", IDC_ARCHIVE_PATH, IDC_ARCHIVE_FREE, m_archiveList, 1012);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    auto* row = new QHBoxLayout;
    QPushButton* preview = button(IDC_PREVIEW, "Preview");
    QPushButton* folders = button(IDC_CHANGE_FOLDERS, "Change Data Folders ...");
    QPushButton* del = button(IDC_DELETE, "Delete");
    QPushButton* copy = button(IDC_COPY, "Copy");
    QPushButton* move = button(IDC_MOVE, "Move");
    m_confirm = new QCheckBox(QStringLiteral("Confirm file operations"), this);
    m_confirm->setObjectName(QStringLiteral("1019"));
    QPushButton* done = button(IDC_DONE, "Done");
    for (QWidget* w : std::initializer_list<QWidget*> {preview, folders, del, copy, move, m_confirm})
        row->addWidget(w);
    row->addStretch(1);
    row->addWidget(done);
    grid->addLayout(row, 3, 0, 1, 2);

    // Stays disabled until OnListClick sees a row whose name can be previewed.
    preview->setEnabled(false);
    connect(preview, &QPushButton::clicked, this, &CVideoLibrary::ShowPreview);
    connect(folders, &QPushButton::clicked, this, &CVideoLibrary::OnChangeFolders);
    connect(del, &QPushButton::clicked, this, &CVideoLibrary::OnDelete);
    connect(copy, &QPushButton::clicked, this, &CVideoLibrary::OnCopy);
    connect(move, &QPushButton::clicked, this, &CVideoLibrary::OnMove);
    connect(done, &QPushButton::clicked, this, &CVideoLibrary::OnDone);

    for (VDXListCtrlEx* list : {m_recordingList, m_archiveList}) {
        connect(list, &QTableWidget::cellClicked, this, [this, list](int r, int) { OnListClick(list, r); });
        // Starting a drag makes its source the active list even if the transfer is then refused.
        list->SetDragHandler([this](VDXListCtrlEx* source) {
            m_active = source;
            return CanTransferFrom(source);
        });
        list->SetDropHandler([this, list](VDXListCtrlEx* source, bool drop) {
            // Rows are taken from the opposite list alone; a drop of a list onto itself is refused
            // here.
            if (source != OtherOf(list) || !CanTransferFrom(source))
                return false;
            // The move (with its questions and progress) runs once the drag has ended.
            if (drop)
                QTimer::singleShot(0, this, [this, source] { DropRows(source); });
            return true;
        });
    }
}

// The preview is still alive here if neither OnDone nor reject() has run. As a child widget it is
// destroyed after this body, so its video area can still be compared and cleared.
CVideoLibrary::~CVideoLibrary()
{
    // The preview window goes with the dialog; the reader must not draw into it afterwards.
    if (ThePreviewGraph().window && m_preview && ThePreviewGraph().window == m_preview->VideoArea())
        ReleasePreviewGraph();
}

// If any of the four values is zero or negative, ShowPreview discards the set and works out a
// place beside the library.
void CVideoLibrary::SetPreviewPlacement(int width, int height, int left, int top)
{
    m_previewWidth = width;
    m_previewHeight = height;
    m_previewLeft = left;
    m_previewTop = top;
}

void CVideoLibrary::GetPreviewPlacement(int& width, int& height, int& left, int& top) const
{
    width = m_previewWidth;
    height = m_previewHeight;
    left = m_previewLeft;
    top = m_previewTop;
}

// Callers use the result without a null test, so the id must be one that the constructor
// registered through button(). The same goes for Label().
QPushButton* CVideoLibrary::Button(int id) const
{
    for (const auto& [i, b] : m_buttons) {
        if (i == id)
            return b;
    }
    return nullptr;
}

QLabel* CVideoLibrary::Label(int id) const
{
    for (const auto& [i, l] : m_labels) {
        if (i == id)
            return l;
    }
    return nullptr;
}

// Whatever is not the recording list, null included, yields the archive folder. The result refers
// to the member itself, so it changes when OnChangeFolders assigns a new folder.
const std::string& CVideoLibrary::FolderOf(const VDXListCtrlEx* list) const
{
    return list == m_recordingList ? m_recordingFolder : m_archiveFolder;
}

// Null for a list that is neither of the two, which makes the drop handler's comparison fail for
// foreign sources.
VDXListCtrlEx* CVideoLibrary::OtherOf(const VDXListCtrlEx* list) const
{
    if (list == m_recordingList)
        return m_archiveList;
    return list == m_archiveList ? m_recordingList : nullptr;
}

// Needs both folders, whichever way the rows go, and asks the disk at each call, so a folder that
// has vanished since the last click is noticed.
bool CVideoLibrary::CanTransferFrom(const VDXListCtrlEx* list) const
{
    return list && FolderIsThere(FolderOf(list)) && FolderIsThere(FolderOf(OtherOf(list)));
}

void CVideoLibrary::UpdateButtons()
{
    // With no list clicked yet, a transfer is possible only when both folders are there.
    const VDXListCtrlEx* from = m_active ? m_active : m_recordingList;
    const bool transfer =
        m_active ? CanTransferFrom(from) : FolderIsThere(m_recordingFolder) && FolderIsThere(m_archiveFolder);
    // Delete is not switched here, as it needs no second folder; RunOperation itself returns when
    // nothing is selected.
    Button(IDC_COPY)->setEnabled(transfer);
    Button(IDC_MOVE)->setEnabled(transfer);
}

void CVideoLibrary::showEvent(QShowEvent* e)
{
    Initialize();
    QDialog::showEvent(e);
}

// Runs its body once; a later show finds the flag set, which keeps the three columns from being
// inserted again.
void CVideoLibrary::Initialize()
{
    if (m_initialized)
        return;
    m_initialized = true;
    m_recordingFolder = NormalizeFolderText(m_recordingFolder);
    m_archiveFolder = NormalizeFolderText(m_archiveFolder);
    UpdateFolderLabels();
    // One quarter of the list's width, and at least 90: a viewport of 500 gives columns of 125,
    // 250 and 125, one of 200 gives 90, 180 and 90.
    const int u = std::max(m_recordingList->viewport()->width(), 360) / 4;
    for (VDXListCtrlEx* list : {m_recordingList, m_archiveList}) {
        list->InsertColumn(0, "Name", LVCFMT_CENTER, u);
        list->InsertColumn(1, "Date Modified", LVCFMT_CENTER, 2 * u);
        list->InsertColumn(2, "Size", LVCFMT_RIGHT, u);
        list->EnableGridLines(true);
        list->EnableFullRowSelect(true);
        list->SetupReportHeader();
        if (FolderIsThere(FolderOf(list)))
            FillFileList(list, FolderOf(list));
        // The sort column starts at -1, so FillFileList does not sort on this first fill; the
        // first order is set here.
        list->SortItems(0, true);
    }
    m_confirm->setChecked(true);
    UpdateButtons();
}

void CVideoLibrary::UpdateFolderLabels()
{
    struct Side {
        VDXListCtrlEx* list;
        const std::string& folder;
        int title, path, free;
    };
    for (const Side& s :
         {Side {m_recordingList, m_recordingFolder, IDC_RECORDING_TITLE, IDC_RECORDING_PATH,
                IDC_RECORDING_FREE},
          Side {m_archiveList, m_archiveFolder, IDC_ARCHIVE_TITLE, IDC_ARCHIVE_PATH, IDC_ARCHIVE_FREE}}) {
        const bool there = FolderIsThere(s.folder);
        s.list->setEnabled(there);
        Label(s.title)->setEnabled(there);
        Label(s.path)->setEnabled(there);
        Label(s.path)->setText(there ? QString::fromStdString(s.folder) : QStringLiteral("N/A"));
        Label(s.free)->setEnabled(there);
        // For a folder that exists the figure is written by FillFileList, so this function is
        // followed by a fill.
        if (!there)
            Label(s.free)->setText(QStringLiteral("Free Space: N/A"));
    }
}

// Replaces the rows with what the folder holds now, which also drops the selection. Painting is
// held back meanwhile so the list does not flicker through the partial states.
void CVideoLibrary::FillFileList(VDXListCtrlEx* list, const std::string& folder)
{
    list->setUpdatesEnabled(false);
    list->DeleteAllItems();
    if (FolderIsThere(folder)) {
        // Each file goes in at row 0, so the rows stand in reverse listing order until the sort
        // below.
        for (const LibraryFile& f : ListRecordedFiles(folder))
            list->AddItem(0, f.name, {f.dateText, f.sizeText});
    }
    list->setUpdatesEnabled(true);
    if (list->GetSortColumn() >= 0)
        list->Resort();
    // An empty text leaves the label as it is, for instance at the "N/A" that UpdateFolderLabels
    // wrote for an absent folder.
    const std::string free = FreeSpaceText(folder);
    if (!free.empty())
        Label(list == m_recordingList ? IDC_RECORDING_FREE : IDC_ARCHIVE_FREE)
            ->setText(QString::fromStdString(free));
}

// Handles presses below the last row, where rowAt() gives -1; presses on rows arrive through
// cellClicked. The event is passed on, so the list still reacts to it in its own way.
bool CVideoLibrary::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        for (VDXListCtrlEx* list : {m_recordingList, m_archiveList}) {
            if (watched == list->viewport()) {
                const auto* me = static_cast<QMouseEvent*>(e);
                if (list->rowAt(me->position().toPoint().y()) < 0)
                    OnListClick(list, -1);
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Row -1 stands for the empty area: the list becomes active and Copy and Move are updated, but the
// Preview button and an open preview stay as they are.
void CVideoLibrary::OnListClick(VDXListCtrlEx* list, int row)
{
    m_active = list;
    UpdateButtons();
    if (row < 0 || !list->IsValidIndex(row))
        return;
    const bool avi = IsPreviewName(list->GetItemText(row, 0));
    Button(IDC_PREVIEW)->setEnabled(avi);
    const bool previewShown = m_preview && m_preview->isVisible();
    if (avi && previewShown) {
        ShowPreview();
    } else if (!avi && previewShown) {
        // A row that cannot be previewed must not leave the former video on show, so its file is
        // closed as well.
        ReleasePreviewGraph();
        m_preview->DrawPlaceholder();
    }
}

// Places a 4:3 window on the roomier side of the library. On a screen of 0..1919 with the library
// at 100..919 there are 1000 pixels on the right and 100 on the left, so it is 640 x 480 at x =
// 920. With less than 320 on both sides it is 320 wide against the right screen edge and overlaps
// the library. QRect::right() is the last pixel inside, hence the + 1. The inner max keeps
// std::clamp's upper bound from falling below the lower one on a low screen.
QRect PreviewBesideLibrary(const QRect& library, const QRect& screen)
{
    const int right = screen.right() - library.right();
    const int left = library.left() - screen.left();
    const int room = std::max(left, right);
    const int width = std::clamp(room, 320, 640);
    const int height = width * 3 / 4;
    int x = 0;
    if (room < 320)
        x = screen.right() + 1 - width;
    else
        x = right >= left ? library.right() + 1 : library.left() - width;
    const int y = std::clamp(library.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

// Serves both the Preview button and a click on another row while the preview is open, so it
// reuses an existing window and loads the file anew.
void CVideoLibrary::ShowPreview()
{
    if (m_previewWidth <= 0 || m_previewHeight <= 0 || m_previewLeft <= 0 || m_previewTop <= 0) {
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        const QRect placed = PreviewBesideLibrary(frameGeometry(), room);
        SetPreviewPlacement(placed.width(), placed.height(), placed.x(), placed.y());
    }
    if (!m_preview) {
        m_preview = new CVideoLibPreview(this, m_previewWidth, m_previewHeight, m_previewLeft, m_previewTop);
        // Closing the preview then merely hides it, so its placement can still be read until
        // ClosePreview deletes it.
        m_preview->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
    {
        // Without the block, moving the slider back to 0 would seek in the previous file just
        // before it is replaced.
        const QSignalBlocker block(m_preview->SeekBar());
        m_preview->SeekBar()->setRange(0, 100);
        m_preview->SeekBar()->setValue(0);
    }
    // With several rows selected, the topmost one is previewed.
    const int row = m_active ? m_active->GetNextSelectedRow(-1) : -1;
    if (row < 0) {
        ReleasePreviewGraph();
        m_preview->DrawPlaceholder();
        return;
    }
    // Folder and name are joined as they are, so the folder text must already end with its
    // separator.
    const std::string path = FolderOf(m_active) + m_active->GetItemText(row, 0);
    if (!BuildPreviewGraph(path, m_preview->VideoArea()))
        m_preview->DrawPlaceholder();
}

// Carries out one operation on the selected rows of source: release the preview, collect the
// paths, ask the questions, run with progress, report errors, refill the lists. It returns early,
// leaving the lists alone, when nothing is selected or a needed folder is missing.
void CVideoLibrary::RunOperation(FileOpKind kind, VDXListCtrlEx* source)
{
    if (!source || source->GetSelectedCount() == 0)
        return;
    // The previewed file must not be held open while it is moved or deleted.
    ReleasePreviewGraph();
    if (m_preview)
        m_preview->DrawPlaceholder();
    const std::string& from = FolderOf(source);
    if (!FolderIsThere(from))
        return;
    if (kind != FileOpKind::Delete && !CanTransferFrom(source))
        return;
    VDXListCtrlEx* other = OtherOf(source);
    const std::string& to = FolderOf(other);
    std::vector<std::string> sources, destinations;
    for (int row = source->GetNextSelectedRow(-1); row >= 0; row = source->GetNextSelectedRow(row)) {
        const std::string name = source->GetItemText(row, 0);
        sources.push_back(from + name);
        // Destinations run parallel to sources, index by index, and stay empty for a deletion.
        if (kind != FileOpKind::Delete)
            destinations.push_back(to + name);
    }

    // Every question first: a window-modal progress shown over a question would block both.
    const FileOpPlan plan = PlanFileOperation(kind, sources, destinations, m_confirm->isChecked());
    std::vector<std::string> errors;
    if (!plan.sources.empty()) {
        QProgressDialog progress(QString(), QStringLiteral("Cancel"), 0, 1000, this);
        progress.setWindowTitle(QString::fromUtf8(FileOpTitle(kind)));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(400);
        // Otherwise reaching 1000 would reset and hide the dialog while the operation may still be
        // running.
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        RunFileOperation(
            plan,
            [&progress](const FileOpProgress& p) {
                // At least 1, so that a set of empty files does not divide by zero.
                const int64_t total = std::max<int64_t>(p.totalBytes, 1);
                progress.setLabelText(QString::fromStdString(p.file));
                // Progress in thousandths: 300 of 1200 bytes gives 250. The cap holds the bar at
                // its end if more bytes are reported than the total.
                progress.setValue(static_cast<int>(std::min<int64_t>(p.doneBytes * 1000 / total, 1000)));
                // A modal progress dialog handles pending events inside setValue(), and a press of
                // Cancel arrives there; this extra pass leaves user input out.
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                return !progress.wasCanceled();
            },
            &errors);
        progress.close();
    }
    // Failures once the progress is gone, in one box.
    if (!errors.empty()) {
        std::string text;
        for (const std::string& e : errors)
            text += (text.empty() ? "" : "\n") + e;
        platform::ShowMessage(kCaptureBoxTitle, text, platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    }

    // The lists show what really is on disk, whatever happened.
    if (kind == FileOpKind::Delete) {
        FillFileList(source, from);
    } else if (kind == FileOpKind::Copy) {
        // A copy does not change the source folder, so that list keeps its rows and selection.
        FillFileList(other, to);
    } else {
        FillFileList(source, from);
        FillFileList(other, to);
    }
}

// Until a list has been clicked or dragged from, m_active is null and RunOperation returns at
// once; this holds for all three buttons.
void CVideoLibrary::OnDelete() { RunOperation(FileOpKind::Delete, m_active); }
void CVideoLibrary::OnCopy() { RunOperation(FileOpKind::Copy, m_active); }
void CVideoLibrary::OnMove() { RunOperation(FileOpKind::Move, m_active); }

// Runs from a timer after the drag, so folders and selection are tested again instead of relying
// on the drop handler's answer. True says that the move was started, not that it succeeded.
bool CVideoLibrary::DropRows(VDXListCtrlEx* source)
{
    if (!source || !CanTransferFrom(source) || source->GetSelectedCount() == 0)
        return false;
    m_active = source;
    RunOperation(FileOpKind::Move, source);
    return true;
}

// Cancelling the folder dialog changes nothing. Otherwise the labels are updated before the fills,
// because FillFileList overwrites the free space text just when it has a figure.
void CVideoLibrary::OnChangeFolders()
{
    CChooseDir dlg(this);
    dlg.SetRecordingFolder(m_recordingFolder);
    dlg.SetArchiveFolder(m_archiveFolder);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_recordingFolder = dlg.GetRecordingFolder();
    m_archiveFolder = dlg.GetArchiveFolder();
    UpdateFolderLabels();
    // A list whose folder is gone is emptied too: its rows would name files of the old folder.
    FillFileList(m_recordingList, m_recordingFolder);
    FillFileList(m_archiveList, m_archiveFolder);
    UpdateButtons();
    // The previewed file may lie in a folder that is no longer shown, so it is closed.
    if (m_preview) {
        ReleasePreviewGraph();
        m_preview->DrawPlaceholder();
    }
}

// Must run before ClosePreview, which deletes the window these values are read from. If no preview
// was opened, the former placement is kept.
void CVideoLibrary::StorePlacement()
{
    if (!m_preview)
        return;
    m_previewLeft = m_preview->GetLeft();
    m_previewTop = m_preview->GetTop();
    m_previewWidth = m_preview->GetWidth();
    m_previewHeight = m_preview->GetHeight();
}

void CVideoLibrary::ClosePreview()
{
    if (!m_preview)
        return;
    // The graph is released while the video area still exists, since releasing draws the
    // placeholder into it.
    if (ThePreviewGraph().window == m_preview->VideoArea())
        ReleasePreviewGraph();
    delete m_preview.data();
    m_preview = nullptr;
}

void CVideoLibrary::OnDone()
{
    if (m_finished)
        return;
    // Set before accept(), so that a reject() arriving during or after it goes straight to the
    // base class and does not repeat the cleanup.
    m_finished = true;
    StorePlacement();
    ClosePreview();
    accept();
}

// Does the cleanup for leaving by Escape or by closing the window, and does it once; later calls
// just pass to the base class.
void CVideoLibrary::reject()
{
    if (m_finished) {
        QDialog::reject();
        return;
    }
    m_finished = true;
    ReleasePreviewGraph();
    StorePlacement();
    ClosePreview();
    m_recordingList->DeleteAllItems();
    m_archiveList->DeleteAllItems();
    QDialog::reject();
}

// Closing the window takes the same path as Escape, so the placement is stored and the preview
// closed there too.
void CVideoLibrary::closeEvent(QCloseEvent* e)
{
    reject();
    e->accept();
}
