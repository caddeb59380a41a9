/*
 * Shows one grid row per channel of the document, with its kind, counts, a Show tick and the
 * counts of its units, and lets the user choose which channels are shown. Most cells are read from
 * the document when Qt asks for them; the invalid counts are kept in the model and refreshed by
 * ReadRows or, for a single channel, by UpdateInvalidCell. A tick or menu command changes
 * m_enabled in the channels and then broadcasts a hint so that other views can follow. Grid rows
 * and columns count from 1, channel indexes from 0.
 */
#include "markup/ui/ChannelsPane.h"

#include "markup/model/Channel.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraDoc.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kColumns = CC_LAST;  // grid columns 1..32

// Columns without a name of their own are units, lettered from CC_UNIT_A: CC_UNIT_A + 2 gives Unit
// c.
QString Header(int col)
{
    switch (col) {
    case CC_NAME:
        return QStringLiteral("Name");
    case CC_TYPE:
        return QStringLiteral("Type");
    case CC_COUNT:
        return QStringLiteral("Count");
    case CC_SHOW:
        return QStringLiteral("Show");
    case CC_INVALID:
        return QStringLiteral("  Invalid");
    case CC_UNSORTED:
        return QStringLiteral("Unsorted");
    default:
        return QStringLiteral("Unit %1").arg(QChar('a' + (col - CC_UNIT_A)));
    }
}

// Walks the whole m_valid list, so the cost grows with the channel's waveforms; the model keeps
// the result instead of counting on each paint.
int CountInvalid(const CChannel& ch)
{
    return static_cast<int>(std::count(ch.m_valid.begin(), ch.m_valid.end(), false));
}

}  // namespace

CChannelsModel::CChannelsModel(CChannelsView* view) : CZqxGridModel(view, CC_SHOW) { }

int CChannelsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

// Text held by the base class for a check cell comes before the document's value. OnModifyCell
// reads the Show cell through this method, so a held value is what it stores in the channel.
QString CChannelsModel::CellText(int row, int col) const
{
    if (const std::optional<QString> held = HeldCheckText(row, col))
        return *held;
    CVidarraDoc* doc = m_grid ? m_grid->Document() : nullptr;
    const int i = row - 1;
    if (!doc || i < 0 || i >= doc->GetChannelCount())
        return QString();
    CChannel* ch = doc->GetChannel(i);
    if (!ch)
        return QString();
    switch (col) {
    case CC_NAME:
        return QString::fromUtf8(ch->m_name);
    case CC_TYPE:
        return QString::fromLatin1(ch->GetKindName());
    case CC_COUNT:
        return QString::number(ch->m_kind == CK_CONTINUOUS ? ch->m_sampleCount
                                                           : doc->m_waveformTotals[static_cast<size_t>(i)]);
    case CC_SHOW:
        return QString::number(ch->m_enabled ? 1 : 0);
    case CC_INVALID:
        // The bounds test covers a row that has no kept count, which then shows 0.
        return QStringLiteral(" %1").arg(
            static_cast<size_t>(i) < m_invalid.size() ? m_invalid[static_cast<size_t>(i)] : 0);
    default:
        break;
    }
    // Unit counts are kept by channel number: channel index i is table row i + 1.
    const int unit = col - CC_UNSORTED;
    if (unit < 0 || unit >= CVidarraDoc::UnitSlots)
        return QString();
    // Slot 0 is unsorted, so a unit count of 2 gives numbers for slots 0, 1 and 2, and a dash from
    // slot 3 on. The dash sets a unit the channel does not have apart from one with a count of 0.
    if (unit > ch->m_unitCount)
        return QStringLiteral("-");
    return QString::number(doc->UnitCount(i + 1, unit));
}

QVariant CChannelsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
        // The Show column gives no text, otherwise its 1 or 0 would be drawn beside the check box.
        return col == CC_SHOW ? QVariant() : QVariant(CellText(index.row() + 1, col));
    case Qt::CheckStateRole:
        if (col == CC_SHOW)
            return CellText(index.row() + 1, col).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        return col == CC_SHOW ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QString CChannelsModel::HeaderText(int section, Qt::Orientation orientation) const
{
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < kColumns ? Header(section + 1) : QString();
    CVidarraDoc* doc = m_grid ? m_grid->Document() : nullptr;
    const bool selected = doc && doc->GetSelectedChannel() == section;
    return selected ? QStringLiteral(">>%1").arg(section + 1) : QString::number(section + 1);
}

// Sizes the kept counts to the grid's rows and fills them in one pass. Rows without a channel, or
// all of them when there is no document, stay at 0.
void CChannelsModel::ReadRows()
{
    m_invalid.assign(static_cast<size_t>(m_rows), 0);
    CVidarraDoc* doc = m_grid ? m_grid->Document() : nullptr;
    for (int i = 0; doc && i < m_rows; ++i)
        if (const CChannel* ch = doc->GetChannel(i))
            m_invalid[static_cast<size_t>(i)] = CountInvalid(*ch);
}

// Recounts one channel and repaints one cell, sparing a pass over all channels. The index must lie
// within both the grid's rows, which set the size of m_invalid, and the document's channels; a
// negative index is turned away.
void CChannelsModel::UpdateInvalidCell(int channel)
{
    CVidarraDoc* doc = m_grid ? m_grid->Document() : nullptr;
    if (!doc || channel < 0 || channel >= m_rows || channel >= doc->GetChannelCount())
        return;
    if (const CChannel* ch = doc->GetChannel(channel)) {
        m_invalid[static_cast<size_t>(channel)] = CountInvalid(*ch);
        const QModelIndex cell = index(channel, CC_INVALID - 1);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
}

// ---------------------------------------------------------------------------------------------
// View

const CZentViewClass CChannelsView::ViewClass = {
    "CChannelsView", [](QWidget* parent) -> QWidget* { return new CChannelsView(parent); }};

CChannelsView::CChannelsView(QWidget* parent) : CZqxGridView(parent), m_model(new CChannelsModel(this))
{
    m_contextMenu = IDR_CHANNELS_MENU;
    setObjectName(QStringLiteral("ChannelsView"));
    setModel(m_model);
    verticalHeader()->setMinimumWidth(35);
}

void CChannelsView::OnInitialUpdate()
{
    CZqxGridView::OnInitialUpdate();
    const int widths[] = {65, 60, 60, 35, 4};
    // The widths array covers the first five columns only, so the test on c also keeps the read
    // inside it.
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, c < 5 ? widths[c] : 50);
    FillGrid();
}

// Without a document the grid is reset to no rows, which is how it empties when a project closes.
void CChannelsView::FillGrid()
{
    CVidarraDoc* doc = Document();
    m_model->Reset(doc ? doc->GetChannelCount() : 0);
}

void CChannelsView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    CVidarraDoc* doc = Document();
    if (!IsInitialised())
        return;
    switch (hint) {
    case HINT_CHANNEL_SELECTED:  // also sent as a project closes: then no rows are left
    case HINT_DATA_LOADED:
    case HINT_CHANNEL_DISPLAY_CHANGED:
        FillGrid();
        break;
    case HINT_WAVEFORM_VALIDITY_CHANGED:
        // Only the selected channel is recounted, so a change of validity in another channel does
        // not show until the next full refill.
        if (doc)
            m_model->UpdateInvalidCell(doc->GetSelectedChannel());
        break;
    case HINT_REPAINT:
        viewport()->update();
        break;
    default:
        break;
    }
}

// Only the Show column is stored, and only when its text reads as a number. The channel is changed
// before the hint goes out, so views that react to it find the new state.
void CChannelsView::OnModifyCell(int row, int col)
{
    CVidarraDoc* doc = Document();
    if (!doc || col != CC_SHOW || row < 1 || row > doc->GetChannelCount())
        return;
    bool ok = false;
    const int value = m_model->CellText(row, col).toInt(&ok);
    CChannel* ch = doc->GetChannel(row - 1);
    if (!ok || !ch)
        return;
    ch->m_enabled = value != 0;
    BroadcastHint(HINT_CHANNEL_DISPLAY_CHANGED);
}

std::vector<GridMenuItem> CChannelsView::MenuItems()
{
    return {
        {ID_CHANNELS_SHOW_WITH_SPIKES,
         "Show All Channels With Spikes",
         [this] { OnShowChannelsWithSpikes(); },
         {},
         {}},
        {ID_CHANNELS_SHOW_CONTINUOUS,
         "Show All Continuous Channels",
         [this] { OnShowContinuousChannels(); },
         {},
         {}},
        {ID_CHANNELS_UNSHOW_ALL, "Un-Show All Channels", [this] { OnUnshowAllChannels(); }, {}, {}},
        {ID_CHANNELS_SET_AS_TOP_ROW, "Set As Top Row", [this] { OnSetAsTopRow(); }, {}, {}},
    };
}

// Sets the tick both ways: non-continuous channels with timestamps are shown and those without are
// hidden. Continuous channels keep their state.
void CChannelsView::OnShowChannelsWithSpikes()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    for (int i = 0; i < doc->GetChannelCount(); ++i)
        if (CChannel* ch = doc->GetChannel(i); ch && ch->m_kind != CK_CONTINUOUS)
            ch->m_enabled = !ch->m_timestamps.empty();
    BroadcastHint(HINT_CHANNEL_DISPLAY_CHANGED);
    // Called directly, so this grid is up to date whether or not the broadcast also comes back to
    // it.
    FillGrid();
}

// Only switches channels on; spike channels keep the state they had.
void CChannelsView::OnShowContinuousChannels()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    for (int i = 0; i < doc->GetChannelCount(); ++i)
        if (CChannel* ch = doc->GetChannel(i); ch && ch->m_kind == CK_CONTINUOUS)
            ch->m_enabled = true;
    BroadcastHint(HINT_CHANNEL_DISPLAY_CHANGED);
    FillGrid();
}

void CChannelsView::OnUnshowAllChannels()
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    for (int i = 0; i < doc->GetChannelCount(); ++i)
        if (CChannel* ch = doc->GetChannel(i))
            ch->m_enabled = false;
    BroadcastHint(HINT_CHANNEL_DISPLAY_CHANGED);
    FillGrid();
}

// Copies the Show state of the topmost highlighted row to the other highlighted rows, so at least
// two are needed. With rows 3, 5 and 6 highlighted, channel index 2 gives the state and indexes 4
// and 5 receive it. Nothing is copied unless the highlight takes in the Show column.
void CChannelsView::OnSetAsTopRow()
{
    CVidarraDoc* doc = Document();
    const std::set<int> rows = HighlightedRows();
    if (!doc || rows.size() < 2)
        return;
    // The set is sorted, so its first entry is the topmost row whatever order the rows were picked
    // in.
    const int top = *rows.begin();
    const CChannel* topChannel = top - 1 < doc->GetChannelCount() ? doc->GetChannel(top - 1) : nullptr;
    const bool flag = topChannel ? topChannel->m_enabled : true;
    if (HighlightedColumns().count(CC_SHOW))
        for (auto it = std::next(rows.begin()); it != rows.end(); ++it)
            if (*it - 1 < doc->GetChannelCount())
                if (CChannel* ch = doc->GetChannel(*it - 1))
                    ch->m_enabled = flag;
    BroadcastHint(HINT_CHANNEL_DISPLAY_CHANGED);
    FillGrid();
}

// Selects a channel only when exactly one row is highlighted, as a wider highlight does not say
// which channel is meant. The row counts from 1 and the channel index from 0, hence the - 1.
void CChannelsView::mouseDoubleClickEvent(QMouseEvent* e)
{
    CZqxGridView::mouseDoubleClickEvent(e);
    CVidarraDoc* doc = Document();
    if (!doc || e->button() != Qt::LeftButton || !indexAt(e->position().toPoint()).isValid())
        return;
    const std::set<int> rows = HighlightedRows();
    if (rows.size() == 1 && *rows.begin() >= 1)
        doc->SelectChannel(*rows.begin() - 1);
}

CChannelsPane::CChannelsPane() : CZentPane(ID_CHANNELS_PANE) { m_pViewClass = &CChannelsView::ViewClass; }
