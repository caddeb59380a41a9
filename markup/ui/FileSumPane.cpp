/*
 * Shows facts about the open project in a grid of two columns and 33 rows and lets the project
 * comment be edited in place. FillRows reads the document and pushes finished text into the model,
 * which answers Qt from its own cell array and never asks the document. An edit runs the other
 * way: setData hands the text to ValidateComment, which stores it in the document before the model
 * keeps it. OnUpdate picks between a full refill, a refresh of the comment and a plain repaint.
 * The cell setters count rows and columns from 1, Qt indexes from 0.
 */
#include "markup/ui/FileSumPane.h"

#include "markup/model/Channel.h"
#include "markup/model/UndoStore.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraDoc.h"
#include "markup/ui/NewProjectDialogs.h"

#include <QFont>
#include <QHeaderView>

#include <cstdio>

namespace {

// The format must consume exactly one double. Text beyond 63 characters is cut off, not overrun.
QString Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// The comment as one line: line ends become blanks.
QString Flatten(const std::string& text)
{
    QString s = QString::fromStdString(text);
    // A CR LF pair turns into two blanks, since each character is replaced on its own; the text
    // keeps its length.
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

}  // namespace

CFileSumModel::CFileSumModel(CFileSumView* view)
    : CZqxGridModel(view),
      m_view(view),
      m_cells(static_cast<size_t>(kRows) * 2)
{
    // Must match the size of m_cells: data() computes its position from the index without a range
    // check of its own.
    m_rows = kRows;
}

int CFileSumModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QString CFileSumModel::CellText(int row, int col) const
{
    if (row < 1 || row > kRows || col < 1 || col > 2)
        return QString();
    // Cells lie row by row. Grid row 4, column 2 gives (4 - 1) * 2 + 2 - 1 = 7, the same slot that
    // data() reaches from index row 3, column 1 as 3 * 2 + 1.
    return m_cells[static_cast<size_t>((row - 1) * 2 + col - 1)].text;
}

// Positions outside the grid are ignored. No change signal is sent, so callers either work between
// BeginFill and EndFill or emit dataChanged themselves, as ShowComment does.
void CFileSumModel::SetInfoCell(int row, int col, const QString& text)
{
    if (row >= 1 && row <= kRows && col >= 1 && col <= 2)
        m_cells[static_cast<size_t>((row - 1) * 2 + col - 1)] = {text, false};
}

// The whole cell is replaced, flag included, so a row can change between heading and plain text
// from one fill to the next.
void CFileSumModel::SetHeadingCell(int row, int col, const QString& text)
{
    if (row >= 1 && row <= kRows && col >= 1 && col <= 2)
        m_cells[static_cast<size_t>((row - 1) * 2 + col - 1)] = {text, true};
}

void CFileSumModel::Clear()
{
    for (Cell& c : m_cells)
        c = Cell {};
    // Row 0 means that no cell is editable until SetCommentRow is called again.
    m_commentRow = 0;
}

QVariant CFileSumModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Cell& cell = m_cells[static_cast<size_t>(index.row() * 2 + index.column())];
    switch (role) {
    case Qt::DisplayRole:
    // The editor opens with the displayed text, which is what lets ValidateComment recognise an
    // unchanged comment.
    case Qt::EditRole:
        return cell.text;
    case Qt::FontRole:
        if (cell.heading) {
            QFont f;
            f.setWeight(QFont::Bold);
            return f;
        }
        return {};
    case Qt::TextAlignmentRole:
        return cell.heading ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QString CFileSumModel::HeaderText(int section, Qt::Orientation orientation) const
{
    return orientation == Qt::Horizontal ? QString() : QString::number(section + 1);
}

Qt::ItemFlags CFileSumModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = CZqxGridModel::flags(index);
    if (index.isValid() && m_commentRow > 0 && index.row() + 1 == m_commentRow && index.column() + 1 == 2)
        f |= Qt::ItemIsEditable;
    return f;
}

bool CFileSumModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // index.row() + 1 is at least 1, so a comment row of 0 matches nothing here.
    if (!index.isValid() || role != Qt::EditRole || index.row() + 1 != m_commentRow || index.column() != 1)
        return false;
    // The document decides first; on a refusal the cell keeps its old text.
    if (!m_view->ValidateComment(value.toString()))
        return false;
    m_cells[static_cast<size_t>(index.row() * 2 + 1)].text = value.toString();
    emit dataChanged(index, index);
    return true;
}

// ---------------------------------------------------------------------------------------------
// View

const CZentViewClass CFileSumView::ViewClass = {
    "CFileSumView", [](QWidget* parent) -> QWidget* { return new CFileSumView(parent); }};

CFileSumView::CFileSumView(QWidget* parent) : CZqxGridView(parent), m_model(new CFileSumModel(this))
{
    setObjectName(QStringLiteral("FileSumView"));
    setModel(m_model);
    verticalHeader()->setMinimumWidth(20);
    verticalHeader()->setMaximumWidth(20);
    // Only the comment cell has an editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
}

void CFileSumView::OnInitialUpdate()
{
    // The base class initialises first, then the columns get their widths and the rows their first
    // content.
    CZqxGridView::OnInitialUpdate();
    setColumnWidth(0, 165);
    setColumnWidth(1, 360);
    FillRows();
}

bool CFileSumView::ValidateComment(const QString& text)
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return false;
    // Qt commits an editor even when nothing changed: leaving the cell must not flatten a comment.
    if (text == Flatten(doc->GetComment()))
        return true;
    // The comment is project data: undoable, and the project asks to be saved.
    doc->SaveUndoStep(UK_EDIT_PROJECT_INFO, nullptr);
    // The undo step above has to come first, to capture the old comment. What is stored is the
    // one-line text: a comment "a", line end, "b" is edited as "a b", and once changed it loses
    // its line end for good.
    doc->SetComment(text.toStdString());
    return true;
}

void CFileSumView::FillRows()
{
    CVidarraDoc* doc = Document();
    // Each exit below must reach EndFill, or the model stays in the middle of a reset. Clearing
    // first matters because optional rows make the list shorter or longer, and leftovers of a
    // longer fill would remain at the bottom.
    m_model->BeginFill();
    m_model->Clear();
    if (!doc) {
        m_model->EndFill();
        return;
    }
    auto info = [this](int row, const QString& label, const QString& value) {
        m_model->SetInfoCell(row, 1, label);
        m_model->SetInfoCell(row, 2, value);
    };
    auto str = [](const std::string& s) { return QString::fromStdString(s); };

    m_model->SetHeadingCell(2, 1, QStringLiteral("Vidarra Project File:"));
    info(3, QStringLiteral("File Name:"), str(doc->GetPathName()));
    info(4, QStringLiteral("Comment:"), Flatten(doc->GetComment()));
    m_model->SetCommentRow(4);

    m_model->SetHeadingCell(6, 1, QStringLiteral("Video Data File:"));
    info(7, QStringLiteral("File Name:"), str(doc->m_videoPath));
    info(8, QStringLiteral("Time & Date (from file):"), LongDateTimeText(doc->GetVideoFileTime()));
    info(9, QStringLiteral("Video Size:"),
         QStringLiteral("%1 by %2").arg(doc->m_videoInfo.width).arg(doc->m_videoInfo.height));
    info(10, QStringLiteral("Frame Rate:"), Format("%f", doc->m_videoInfo.framesPerSecond));
    info(11, QStringLiteral("Number of Frames:"), QString::number(doc->m_videoInfo.frameCount));
    info(12, QStringLiteral("Has Timestamps:"),
         doc->m_videoTimestamps ? QStringLiteral("Yes") : QStringLiteral("No"));

    m_model->SetHeadingCell(14, 1, QStringLiteral("Neural Data File:"));
    info(15, QStringLiteral("File Name:"), str(doc->m_neuralPath));
    bool fromFile = false;
    // Called in a statement of its own because it sets fromFile, which picks the label; inside the
    // argument list the order of evaluation would not be fixed.
    const int64_t neuralTime = doc->GetNeuralFileTime(fromFile);
    info(16,
         fromFile ? QStringLiteral("Time & Date (from file):") : QStringLiteral("Time & Date (from header):"),
         LongDateTimeText(neuralTime));
    info(17, QStringLiteral("Comment:"), str(doc->m_fileHeaderComment));
    const int64_t size = doc->GetNeuralFileSize();
    // A negative size stands for unknown. As a double, a byte count is exact up to 2^53.
    info(18, QStringLiteral("File Size (bytes):"),
         size < 0 ? QStringLiteral("Unknown") : Format("%.0f", static_cast<double>(size)));
    const double frequency = doc->m_timestampFrequency;
    // Ticks divided by ticks per second: 4000000 at 40000 Hz shows 100.000. A frequency of zero
    // shows 0.000 instead of dividing.
    info(19, QStringLiteral("Experiment Length (sec):"),
         Format("%.3f", frequency > 0 ? static_cast<double>(doc->GetDataEnd()) / frequency : 0.0));
    // b is the first row after the optional version row, c the first after the optional continuous
    // block. With both present b is 21 and c is 29, so the last row used is 31; with neither they
    // are 20 and 25, ending at 27. New rows must keep the longest case within kRows.
    int b = 20;
    if (!doc->m_formatVersion.empty()) {
        info(20, QStringLiteral("Format Version:"), str(doc->m_formatVersion));
        b = 21;
    }
    int continuous = 0;
    for (int i = 0; i < doc->GetChannelCount(); ++i)
        if (const CChannel* ch = doc->GetChannel(i); ch && ch->m_kind == CK_CONTINUOUS)
            ++continuous;
    // The remainder after the continuous channels, so a null channel would count here as well.
    info(b, QStringLiteral("Channels: "), QString::number(doc->GetChannelCount() - continuous));
    info(b + 1, QStringLiteral("Data Type: "),
         QString::fromLatin1(GetElectrodeTypeName(doc->m_electrodeType)));
    info(b + 2, QStringLiteral("Timestamp Frequency (Hz):"), Format("%.3f", frequency));
    info(b + 3, QStringLiteral("A/D Frequency (Hz):"), Format("%.3f", doc->m_adFrequency));
    info(b + 4, QStringLiteral("Total Number of Waveforms:"), QString::number(doc->GetTotalWaveformCount()));
    int c = b + 5;
    if (continuous > 0) {
        info(b + 5, QStringLiteral("Cont. Channels: "), QString::number(continuous));
        info(b + 6, QStringLiteral("Peak Voltage (mV):"), QString::number(doc->m_peakVoltage));
        info(b + 7, QStringLiteral("A/D Resolution (bits):"), QString::number(doc->m_adResolution));
        c = b + 8;
    }
    const int units = doc->GetSortedUnitCount();
    const int withUnits = doc->GetChannelsWithUnitsCount();
    info(c, QStringLiteral("Total Number of Units:"), QString::number(units));
    info(c + 1, QStringLiteral("Number of Channels with Units:"), QString::number(withUnits));
    // 7 units on 3 channels show 2.333; with no channel to divide by, a dash appears.
    info(c + 2, QStringLiteral("Avg Units per Active Chan:"),
         withUnits > 0
             ? Format("%.3f", static_cast<double>(static_cast<float>(units) / static_cast<float>(withUnits)))
             : QStringLiteral("-"));
    m_model->EndFill();
}

void CFileSumView::ShowComment()
{
    CVidarraDoc* doc = Document();
    const int row = m_model->CommentRow();
    if (!doc || row <= 0)
        return;
    m_model->SetInfoCell(row, 2, Flatten(doc->GetComment()));
    // The setter above is silent, so the view is told about this one cell. Unlike a model reset,
    // that leaves selection and scroll position alone.
    const QModelIndex cell = m_model->index(row - 1, 1);
    emit m_model->dataChanged(cell, cell);
}

void CFileSumView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    // Hints that arrive before OnInitialUpdate can be dropped, because it fills all rows from the
    // document anyway.
    if (!IsInitialised())
        return;
    switch (hint) {
    case HINT_DATA_LOADED:
    case HINT_PROJECT_PATH_CHANGED:
        FillRows();
        break;
    case HINT_MARKERS_RESET:
        // Also what a closing project broadcasts: with no project left the rows are emptied,
        // so no closed project's names and paths stay on show.
        if (!Document()) {
            FillRows();
            break;
        }
        // What Undo broadcasts: an undone comment edit shows, and leaving the cell then
        // finds nothing changed, so it cannot bring the edit back.
        ShowComment();
        break;
    case HINT_REPAINT:
        // Redraws the texts already held; the document is not read again.
        viewport()->update();
        break;
    default:
        break;
    }
}

CFileSumPane::CFileSumPane() : CZentPane(ID_FILE_INFO_PANE) { m_pViewClass = &CFileSumView::ViewClass; }
