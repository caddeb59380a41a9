/*
 * Lists markers and channels with timestamps in a grid and plays their chosen sounds as the
 * current time passes their events. LoadSounds fills the wave box and the choice list, BuildRows
 * makes the rows from the document, and CAudioModel shows them to Qt and takes the edits.
 * OnModifyCell carries an edit back: a tick refreshes the lists of played rows, a sound goes into
 * the marker or channel. On a time change PlayEventsPassed walks those lists. Marker rows come
 * before channel rows, and sound numbers count from one in the rows but from zero in the document.
 */
#include "markup/ui/AudioPane.h"

#include "markup/model/Channel.h"
#include "markup/model/Marker.h"
#include "markup/model/SoundList.h"
#include "markup/model/TimestampSearch.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "markup/model/WaveBox.h"
#include "platform/MessageSink.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QThread>

#include <algorithm>

namespace {

struct ColumnDef {
    const char* header;
    int width;
};
// The order must follow the AC_ constants, because the model turns a Qt column into one of them by
// adding 1: index 3 is Play, and 3 + 1 is AC_PLAY.
constexpr ColumnDef kColumns[] = {{"Name", 65}, {"Type", 60}, {"Count", 60}, {"Play", 35}, {"Sound", 75}};

// Gives null when there is no application object; LoadSounds treats that as an empty list.
CSoundList* Sounds()
{
    CVidarraApp* app = GetVidarraApp();
    return app ? app->GetSoundList() : nullptr;
}

bool ShowUnits()
{
    const CVidarraApp* app = GetVidarraApp();
    return app && app->m_showUnitsInAudioView;
}

// Interval, Level Interval and Zone Interval markers sound at their ends too.
bool HasEnds(int type) { return type == 3 || type == 6 || type == 7; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Model

CAudioModel::CAudioModel(CAudioView* view) : QAbstractTableModel(view), m_view(view) { }

// Cells have no children, and Qt expects a table model to answer 0 for a valid parent.
int CAudioModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CAudioModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

QVariant CAudioModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const Row& r = m_rows[index.row()];
    const int col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (col) {
        case AC_NAME:
            return r.name;
        case AC_TYPE:
            return r.type;
        case AC_COUNT:
            return r.count;
        case AC_SOUND: {
            // The row's sound counts from one, so 2 shows names[1], and a number outside the list
            // shows as blank text. The edit role gives the bare number instead, the form that
            // setData parses.
            const QStringList names = m_view->ChoiceList().split('\n', Qt::SkipEmptyParts);
            if (role == Qt::EditRole)
                return QString::number(r.sound);
            return r.sound >= 1 && r.sound <= names.size() ? names[r.sound - 1] : QString();
        }
        default:
            return {};
        }
    case Qt::CheckStateRole:
        return col == AC_PLAY ? QVariant(r.play ? Qt::Checked : Qt::Unchecked) : QVariant();
    case CZqxComboDelegate::kChoiceListRole:
        return col == AC_SOUND ? QVariant(m_view->ChoiceList()) : QVariant();
    case Qt::TextAlignmentRole:
        return col == AC_PLAY ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CAudioModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < columnCount() ? QString::fromLatin1(kColumns[section].header)
                                                       : QString();
    return section >= 0 && section < static_cast<int>(m_rows.size()) ? m_rows[section].header : QString();
}

Qt::ItemFlags CAudioModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int col = index.column() + 1;
    if (col == AC_PLAY)
        f |= Qt::ItemIsUserCheckable;
    if (col == AC_SOUND)
        f |= Qt::ItemIsEditable;
    return f;
}

// Takes two kinds of edit: a Play tick as a check state, and a Sound choice as text that holds a
// one-based number. Other columns, other roles and text that is not a number return false and
// leave the row as it was.
bool CAudioModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return false;
    const int col = index.column() + 1;
    Row& r = m_rows[index.row()];
    if (col == AC_PLAY && role == Qt::CheckStateRole) {
        r.play = value.toInt() == Qt::Checked ? 1 : 0;
    } else if (col == AC_SOUND && role == Qt::EditRole) {
        bool ok = false;
        const int v = value.toString().toInt(&ok);
        if (!ok)
            return false;
        r.sound = v;
    } else {
        return false;
    }
    emit dataChanged(index, index);
    // The value is stored in the row before the view is told, because OnModifyCell reads it back
    // from the rows. The view counts rows and columns from 1, hence the + 1.
    m_view->PostModifyCell(index.row() + 1, col);
    return true;
}

// A full reset, since the new set may differ in length and in what each row stands for. Qt views
// drop their selection and current cell on a reset.
void CAudioModel::SetRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---------------------------------------------------------------------------------------------
// View

const CZentViewClass CAudioView::ViewClass = {
    "CAudioView", [](QWidget* parent) -> QWidget* { return new CAudioView(parent); }};

// The model takes this view as its QObject parent, so Qt deletes it together with the view.
CAudioView::CAudioView(QWidget* parent) : CZqxGridView(parent), m_model(new CAudioModel(this))
{
    m_contextMenu = IDR_AUDIO_MENU;
    setObjectName(QStringLiteral("AudioView"));
    setModel(m_model);
    setItemDelegateForColumn(AC_SOUND - 1, new CZqxComboDelegate(this, this));
    sleep = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    LoadSounds();
}

// Defined here, not in the header, because destroying the unique_ptr needs the full CWaveBox type
// and the header only declares it.
CAudioView::~CAudioView() = default;

void CAudioView::OnInitialUpdate()
{
    CZqxGridView::OnInitialUpdate();
    verticalHeader()->setMinimumWidth(35);
    for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
        setColumnWidth(c, kColumns[c].width);
    if (Document())
        BuildRows();
}

// Keeps m_boxIndex and the choice list in step with the application's list, one entry per sound,
// so the same sound number fits both. The result of LoadWave is lowered by 1 before it is kept: 1
// becomes 0, the form PlaySound hands to the box, while -1 stays as the mark of a failed load.
void CAudioView::LoadSounds()
{
    // A new box: the old one is silenced and its thread gone first.
    m_box.reset();
    m_box = std::make_unique<CWaveBox>();
    m_choices.clear();
    m_boxIndex.clear();
    const CSoundList* sounds = Sounds();
    const int count = sounds ? sounds->GetCount() : 0;
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        const int loaded = m_box->LoadWave(sounds->GetFileName(i));
        // A sound that did not load leaves a gap, so later sounds keep their own files.
        m_boxIndex.push_back(loaded == -1 ? -1 : loaded - 1);
        failed = failed || loaded == -1;
        m_choices += QString::fromStdString(sounds->GetName(i)) + QLatin1Char('\n');
    }
    if (count == 0)
        platform::AppMessage("There are no loaded sounds.\nPlease load some in Tools | Options | Sounds");
    else if (failed)
        platform::AppMessage(
            "At least one sound failed to load.\nPlease check the filenames in Tools | Options | Sounds");

    // Choices beyond the list fall to its last sound; with no sounds the choices are kept.
    CVidarraDoc* doc = Document();
    if (!doc || count == 0)
        return;
    // Stored sound numbers count from zero. With 3 sounds the last usable number is 2, so a stored
    // 5 becomes 2 and has an entry in m_boxIndex again.
    for (int m = 0; m < doc->GetMarkerCount(); ++m)
        if (CMarker* marker = doc->GetMarker(m); marker && marker->m_sound >= count)
            marker->m_sound = count - 1;
    for (int c = 0; c < doc->GetChannelCount(); ++c)
        if (CChannel* ch = doc->GetChannel(c))
            for (int32_t& s : ch->m_unitSounds)
                if (s >= count)
                    s = count - 1;
}

// Remakes the whole grid from the document. Each channel row also gets an entry in m_chanRows,
// which is how a row position is later turned back into a channel and unit. Ticks are not copied
// from the old rows but worked out from m_playedMarkers and m_playedChanRows, so an edit must have
// reached those lists before a rebuild.
void CAudioView::BuildRows()
{
    CVidarraDoc* doc = Document();
    std::vector<CAudioModel::Row> rows;
    // The played rows are positions among the rows as they were.
    const std::vector<ChanRowContents> oldRows = std::move(m_chanRows);
    m_chanRows.clear();
    if (!doc) {
        m_model->SetRows(std::move(rows));
        return;
    }
    for (int i = 0; i < doc->GetMarkerCount(); ++i) {
        const CMarker* m = doc->GetMarker(i);
        if (!m)
            continue;
        CAudioModel::Row r;
        r.header = doc->GetSelectedMarkerIndex() == i ? QStringLiteral(">>") : QString();
        r.name = QString::fromStdString(m->m_name);
        r.type = QString::fromLatin1(m->GetTypeLetter());
        r.count = QString::number(m->GetOccurrenceCount());
        r.play =
            std::find(m_playedMarkers.begin(), m_playedMarkers.end(), i) != m_playedMarkers.end() ? 1 : 0;
        // Zero-based in the marker, one-based in the row; OnModifyCell takes the 1 off again.
        r.sound = m->m_sound + 1;
        rows.push_back(r);
    }
    const bool units = ShowUnits();
    for (int c = 0; c < doc->GetChannelCount(); ++c) {
        CChannel* ch = doc->GetChannel(c);
        // Since channels can be skipped here, a channel row's position may differ from its channel
        // index. That is why m_chanRows records the index.
        if (!ch || ch->m_kind == CK_CONTINUOUS || ch->m_timestamps.empty())
            continue;
        std::vector<int> rowUnits;
        if (units) {
            // The file's unit count is not trusted beyond the 27 unit slots.
            const int last = std::clamp(ch->m_unitCount, 0, kMaxUnit);
            // Slot 0 is the unsorted unit, so last itself is included: a unit count of 3 looks at
            // slots 0 to 3. A slot without waveforms gets no row.
            for (int u = 0; u <= last; ++u)
                if (ch->m_waveformCounts[u] > 0)
                    rowUnits.push_back(u);
        } else {
            // One row for the whole channel: its name gets no letter, and PlayTimes applies no
            // unit filter to it.
            rowUnits.push_back(-1);
        }
        for (int u : rowUnits) {
            m_chanRows.push_back({c, u});
            CAudioModel::Row r;
            r.header =
                (doc->GetSelectedChannel() == c ? QStringLiteral(">>%1") : QStringLiteral("%1")).arg(c + 1);
            r.name = QString::fromStdString(ch->GetName());
            // Unsorted gets U and units 1 to 26 get a to z; for u = 2, 'a' + 2 - 1 is b.
            if (u == 0)
                r.name += QLatin1Char('U');
            else if (u > 0)
                r.name += QChar('a' + u - 1);
            r.type = QString::fromLatin1(ch->GetKindName());
            r.count =
                QString::number(u < 0 ? static_cast<int>(ch->m_timestamps.size()) : ch->m_waveformCounts[u]);
            bool played = false;
            // The positions are looked up in oldRows because m_chanRows is being refilled in this
            // loop. A whole-channel row is ticked when an old row of that channel was played,
            // whatever its unit; a unit row needs the same unit as well.
            for (int p : m_playedChanRows) {
                if (p < 0 || p >= static_cast<int>(oldRows.size()))
                    continue;
                const ChanRowContents& pr = oldRows[p];
                if (pr.channel == c && (u < 0 || pr.unit == u))
                    played = true;
            }
            r.play = played ? 1 : 0;
            // The whole channel (-1) and the unsorted unit (0) share slot 0, so a sound chosen for
            // one is also the sound of the other.
            r.sound = ch->m_unitSounds[std::max(u, 0)] + 1;
            rows.push_back(r);
        }
    }
    m_model->SetRows(std::move(rows));
}

// Rebuilds both lists from the ticks in the rows. With 4 markers, a tick at row index 2 is marker
// 2, and one at row index 6 gives 6 - 4 = 2, which is a position in m_chanRows and not a channel
// index.
void CAudioView::ReadPlayChecks()
{
    CVidarraDoc* doc = Document();
    const int markers = doc ? doc->GetMarkerCount() : 0;
    m_playedMarkers.clear();
    m_playedChanRows.clear();
    const std::vector<CAudioModel::Row>& rows = m_model->Rows();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        if (rows[r].play == 0)
            continue;
        if (r < markers)
            m_playedMarkers.push_back(r);
        else
            m_playedChanRows.push_back(r - markers);
    }
}

// Row and column count from 1. A tick causes both played lists to be read afresh, while a sound is
// written to the document at once. With 4 markers, row 6 gives pos 6 - 1 - 4 = 1, the second entry
// of m_chanRows.
void CAudioView::OnModifyCell(int row, int col)
{
    CVidarraDoc* doc = Document();
    if (!doc)
        return;
    if (col == AC_PLAY) {
        ReadPlayChecks();
        return;
    }
    if (col != AC_SOUND)
        return;
    const std::vector<CAudioModel::Row>& rows = m_model->Rows();
    if (row < 1 || row > static_cast<int>(rows.size()))
        return;
    const int s = rows[row - 1].sound - 1;
    const int markers = doc->GetMarkerCount();
    if (row - 1 < markers) {
        if (CMarker* m = doc->GetMarker(row - 1))
            m->m_sound = s;
        return;
    }
    const int pos = row - 1 - markers;
    if (pos < static_cast<int>(m_chanRows.size()))
        if (CChannel* ch = doc->GetChannel(m_chanRows[pos].channel))
            ch->m_unitSounds[std::max(m_chanRows[pos].unit, 0)] = s;
}

void CAudioView::OnComboCloseUp()
{
    // The chosen value reaches the marker or channel through the cell's change.
}

// The count goes up whether or not sound s is loaded, so a silent choice also uses up part of the
// limit per move. The wait comes before the third and later sounds of a move, and the default
// sleep blocks the calling thread for it.
void CAudioView::PlaySound(int s, int& played)
{
    if (played > 1)
        sleep(10);
    if (s >= 0 && s < static_cast<int>(m_boxIndex.size()) && m_boxIndex[s] >= 0)
        m_box->Play(m_boxIndex[s]);
    ++played;
}

// The times must be in ascending order, because the loop ends at the first one that reaches hi. An
// event exactly at hi is left out of this move. The played count is passed by reference so that
// all rows of one move share a single limit.
void CAudioView::PlayTimes(const std::vector<int64_t>& times, int64_t lo, int64_t hi, int s, int& played,
                           const std::vector<int16_t>* units, int unit)
{
    if (times.empty())
        return;
    int i = FindTimestampIndex(times.data(), static_cast<int>(times.size()), lo, 0);
    for (; i >= 0 && i < static_cast<int>(times.size()); ++i) {
        if (times[i] >= hi || played >= kMaxSoundsPerMove)
            return;
        // When a unit is wanted, events of other units are passed over, and so are events beyond
        // the end of the units list, which have no unit to compare. A unit of -1 lets every event
        // through.
        if (units && unit >= 0 && (i >= static_cast<int>(units->size()) || (*units)[i] != unit))
            continue;
        PlaySound(s, played);
    }
}

// Works for moves in both directions: from 1000 back to 400, lo is 400 and hi is 1000, just as on
// the way forward. Channel rows are served before markers out of the same count, so when many
// events are passed the markers may get no turn.
void CAudioView::PlayEventsPassed()
{
    CVidarraDoc* doc = Document();
    CVidarraApp* app = GetVidarraApp();
    if (!doc || !app)
        return;
    const int64_t cur = app->GetCurrentTime();
    const int64_t ws = doc->SecondsToTicks(app->GetWindowStart());
    const int64_t we = doc->SecondsToTicks(app->GetWindowEnd());
    // The window limits are turned into ticks to compare with the previous time. A move that
    // starts outside the window plays nothing, even if it ends inside.
    if (ws <= m_lastTime && m_lastTime <= we && cur != m_lastTime) {
        const int64_t lo = std::min(cur, m_lastTime);
        const int64_t hi = std::max(cur, m_lastTime);
        int played = 0;
        for (int p : m_playedChanRows) {
            if (p < 0 || p >= static_cast<int>(m_chanRows.size()))
                continue;
            const ChanRowContents& row = m_chanRows[p];
            CChannel* ch = doc->GetChannel(row.channel);
            if (!ch)
                continue;
            PlayTimes(ch->m_timestamps, lo, hi, ch->m_unitSounds[std::max(row.unit, 0)], played, &ch->m_units,
                      row.unit);
        }
        for (int m : m_playedMarkers) {
            const CMarker* marker = doc->GetMarker(m);
            if (!marker)
                continue;
            PlayTimes(marker->m_startTimes, lo, hi, marker->m_sound, played);
            if (HasEnds(marker->GetType()))
                PlayTimes(marker->m_endTimes, lo, hi, marker->m_sound, played);
        }
    }
    // Stored even when nothing was played; otherwise the next move would start from an old time
    // and sweep over events passed long before.
    m_lastTime = cur;
}

void CAudioView::OnUpdate(CZentView* /*sender*/, int hint, intptr_t /*extra*/)
{
    if (!Document())
        return;
    switch (hint) {
    case HINT_TIME_CHANGED:
        PlayEventsPassed();
        break;
    case HINT_MARKER_DEFS_CHANGED:
        // The list holds marker indexes, which need not mean the same markers after the
        // definitions change, so the marker ticks are dropped.
        m_playedMarkers.clear();
        BuildRows();
        break;
    case 101:
    case 102:
    case 108:
    case 109:
        BuildRows();
        break;
    case HINT_REPAINT:
        viewport()->update();
        break;
    case HINT_CLEAR_TAILS:
        m_lastTime = 0;
        break;
    case HINT_OPTIONS_CHANGED:
        LoadSounds();
        // The ticks must be read before BuildRows, which replaces the rows that hold them.
        ReadPlayChecks();
        BuildRows();
        break;
    default:
        break;
    }
}

void CAudioView::OnShowUnits()
{
    if (CVidarraApp* app = GetVidarraApp())
        app->m_showUnitsInAudioView = !app->m_showUnitsInAudioView;
    // The positions belong to the layout being left, one row per channel or one per unit, so
    // channel ticks are cleared before the rebuild. Marker ticks stay.
    m_playedChanRows.clear();
    BuildRows();
}

std::vector<GridMenuItem> CAudioView::MenuItems()
{
    return {
        {ID_AUDIO_SHOW_UNITS, "Show Units", [this] { OnShowUnits(); }, {}, [] { return ShowUnits(); }},
        {ID_AUDIO_SELECT_SOUNDS,
         "Select Sounds...",
         [] {
             if (CVidarraApp* app = GetVidarraApp())
                 app->OnToolsOptions();
         },
         [] { return GetVidarraApp() && GetVidarraApp()->GetSeams().showOptions != nullptr; },
         {}},
    };
}

// Selects the marker or channel of the lowest highlighted row. The pointer only has to be on a
// cell; that cell's own row is not used.
void CAudioView::mouseDoubleClickEvent(QMouseEvent* e)
{
    CZqxGridView::mouseDoubleClickEvent(e);
    CVidarraDoc* doc = Document();
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!doc || !index.isValid())
        return;
    const std::set<int> rows = HighlightedRows();
    if (rows.empty())
        return;
    const int r = *rows.begin();
    if (r - 1 < doc->GetMarkerCount()) {
        doc->SelectMarker(r - 1);
        return;
    }
    const int pos = r - 1 - doc->GetMarkerCount();
    if (pos >= 0 && pos < static_cast<int>(m_chanRows.size()))
        doc->SelectChannel(m_chanRows[pos].channel);
}

// ViewClass is static, so the pointer stays good for as long as the pane may use it to make its
// view.
CAudioPane::CAudioPane() : CZentPane(ID_AUDIO_PANE) { m_pViewClass = &CAudioView::ViewClass; }
