/*
 * Shows the program's log as a live table and lets the user pause, erase, copy, save or mail it.
 * ZentLog reports messages to the subscribed CLogMessagesCtl, which queues OnUpdate; that adjusts
 * the row count in CLogMessagesModel and scrolls to the new row. The model holds no text, only a
 * count: its cells are read from the ZentLog ring by slot when the view asks. Copy, save and mail
 * use FormatLogText, which goes by running number instead. SetShowCode must precede Create, which
 * builds the model and columns from that flag.
 */
#include "framework/widgets/MessagesPane.h"

#include "framework/base/GuiSettings.h"
#include "framework/widgets/ZentMainFrame.h"
#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/Process.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <exception>

namespace {

constexpr const char* kSupportKey = "Software\\Zentor Inc\\Support";
constexpr const char* kSupportValue = "MailAddress";
constexpr const char* kDefaultSupportAddress = "support@zentor.com";

}  // namespace

// Lists entries oldest first, by running number, even after the ring has wrapped. A counter below
// 0 means an empty log. Otherwise the last GetCapacity() numbers are taken: with a capacity of
// 1000 and a counter of 1500, for example, first is 501 and the loop covers 501 to 1500.
std::string FormatLogText(const ZentLog& log, bool showCode)
{
    std::string out;
    int counter = log.GetCounter();
    if (counter < 0)
        return out;
    int first = std::max(0, counter - (log.GetCapacity() - 1));
    for (int n = first; n <= counter; ++n) {
        out += log.GetTimeText(n);
        out += ' ';
        if (showCode) {
            out += log.GetCode(n);
            out += ' ';
        }
        if (log.GetLevel(n) == 1)
            out += "*DEBUG* ";
        out += log.GetMessageText(n);
        out += '\n';
    }
    return out;
}

// Turns exceptions, such as running out of memory for the converted copy, into a false return with
// their text in error. Both error and openFailed may be null.
bool WriteLogFile(const std::string& path, const std::string& text, std::string* error, bool* openFailed)
{
    if (openFailed)
        *openFailed = false;
    try {
        // Lines end in CR LF, as the log has always been saved.
        std::string crlf;
        crlf.reserve(text.size() + text.size() / 32);
        for (char c : text) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        return WriteFileAtomically(path, crlf, error, openFailed);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

// A non-empty registry value replaces the built-in address; an empty one counts as not set.
std::string SupportMailAddress()
{
    auto v = platform::Registry::GetString(platform::RegRoot::HKCU, kSupportKey, kSupportValue);
    if (v && !v->empty())
        return *v;
    return kDefaultSupportAddress;
}

// Returns 0 once the desktop has taken the link, which does not mean that a mail was sent: the
// user still has to attach the file. -1 means no opener was found, tested first so that no log is
// written for nothing; -3 means that saving or starting failed. The user has already been told of
// each failure.
int SendMailToSupport(const std::string& subject, const std::string& text)
{
    // No mail system of our own: the log is saved beside the program and the user's mail
    // client opens with a message that names it (a log of a megabyte fits no mailto: link).
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty() &&
        QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) {
        platform::AppMessage("No mail program was found to send the log.", platform::MsgIcon::Warning);
        return -1;
    }
    std::string path =
        platform::ProgramFolder(
            QFileInfo(QString::fromStdString(platform::ExecutablePath())).completeBaseName().toStdString()) +
        kLogDefaultName;
    std::string error;
    if (!WriteLogFile(path, text, &error, nullptr)) {
        platform::AppMessage("Cannot save the log for mailing: " + error, platform::MsgIcon::Warning);
        return -3;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(QString::fromStdString(SupportMailAddress()));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("subject"), QString::fromStdString(subject));
    q.addQueryItem(
        QStringLiteral("body"),
        QStringLiteral("Please attach the log file saved at:\n%1\n").arg(QString::fromStdString(path)));
    url.setQuery(q);
    if (!platform::OpenWithDesktop(url.toString(QUrl::FullyEncoded).toStdString())) {
        platform::AppMessage("Cannot start the mail program.", platform::MsgIcon::Warning);
        return -3;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

CLogMessagesModel::CLogMessagesModel(bool showCode, QObject* parent)
    : QAbstractTableModel(parent),
      m_bShowCode(showCode)
{
}

int CLogMessagesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_nRows; }

int CLogMessagesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_bShowCode ? 3 : 2);
}

QVariant CLogMessagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (m_bShowCode) {
        static const char* kNames[] = {"Time", "Code", "Message"};
        return section >= 0 && section < 3 ? QString::fromLatin1(kNames[section]) : QVariant();
    }
    static const char* kNames[] = {"Time", "Message"};
    return section >= 0 && section < 2 ? QString::fromLatin1(kNames[section]) : QVariant();
}

// Without the code column the message moves to column 1, so whatever is not time or code falls
// through to the message. The tooltip repeats the cell's text, which helps when a long message is
// cut off.
QVariant CLogMessagesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_nRows || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const ZentLog& log = ZentLog::Instance();
    int r = index.row();
    int c = index.column();
    if (c == 0)
        return QString::fromStdString(log.GetTimeText(r));
    if (m_bShowCode && c == 1)
        return QString::fromStdString(log.GetCode(r));
    const std::string& msg = log.GetMessageText(r);
    if (log.GetLevel(r) == 1)
        return QStringLiteral("*DEBUG* %1").arg(QString::fromStdString(msg));
    return QString::fromStdString(msg);
}

// Brings the view from the old count to the new. Growth is announced as an insert with an
// inclusive last row: going from 3 to 5 inserts rows 3 to 4. An equal count signals nothing, which
// is why OnUpdate also calls Refresh.
void CLogMessagesModel::SetRows(int rows)
{
    rows = std::clamp(rows, 0, ZentLog::kCapacity);
    if (rows < m_nRows) {
        // After the ring wraps (or an erase) the list starts again from slot 0.
        beginResetModel();
        m_nRows = rows;
        endResetModel();
    } else if (rows > m_nRows) {
        beginInsertRows(QModelIndex(), m_nRows, rows - 1);
        m_nRows = rows;
        endInsertRows();
    }
}

void CLogMessagesModel::Refresh(int row)
{
    if (row >= 0 && row < m_nRows)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---------------------------------------------------------------------------------------------

CLogMessagesCtl::CLogMessagesCtl(QWidget* parent) : QTableView(parent)
{
    // Messages can arrive from here on, before Create has made a model; OnLogMessage drops them
    // until m_bCreated is set.
    ZentLog::Instance().AddSubscriber(this);
}

// Unsubscribes so that the log keeps no pointer to a dead view. OnUpdate calls still queued are
// discarded by Qt, since they were posted with this object as context.
CLogMessagesCtl::~CLogMessagesCtl() { ZentLog::Instance().RemoveSubscriber(this); }

bool CLogMessagesCtl::Create(QWidget* parent)
{
    if (parent && parentWidget() != parent)
        setParent(parent);
    setObjectName(QStringLiteral("logmessages_%1").arg(IDC_LOG_MESSAGES));
    m_pModel = new CLogMessagesModel(m_bShowCode, this);
    setModel(m_pModel);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(true);
    setColumnWidth(0, 80);
    if (m_bShowCode) {
        setColumnWidth(1, 40);
        setColumnWidth(2, 1000);
    } else {
        setColumnWidth(1, 1000);
    }
    // Row r shows ring slot r: the rows reach the newest slot, never beyond the ring.
    int counter = ZentLog::Instance().GetCounter();
    // The counter is the newest entry's running number, from 0. For a ring of 1000, counter 4
    // would give 5 rows, and counter 1500 would mean slot 500 and so 501 rows.
    m_pModel->SetRows(counter < 0 ? 0 : counter % ZentLog::kCapacity + 1);
    // Reading older messages: a later layout leaves the list where the user put it.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { m_nNewestRow = -1; });
    m_bCreated = true;
    return true;
}

// Messages above the threshold are dropped. Only slot and counter travel to the queued call; the
// text is read from the ring when the row is drawn.
void CLogMessagesCtl::OnLogMessage(int level, const char*, int, const struct tm&, int, const char*, int slot,
                                   int counter)
{
    if (!m_bCreated || level > ZentLog::Instance().GetThreshold())
        return;
    // All window work happens later, so logging inside a handler never redraws re-entrantly.
    QMetaObject::invokeMethod(
        this, [this, slot, counter]() { OnUpdate(slot, counter); }, Qt::QueuedConnection);
}

// Pause and resume requests are acted on here and not in TogglePause, so that its marker lines can
// be seen: a resume is taken before the row is shown, a pause after it. While paused the model is
// left alone, and the next entry shown brings the row count up to date in one step.
void CLogMessagesCtl::OnUpdate(int slot, int counter)
{
    // Posted before an erase: the entry is gone.
    if (counter > ZentLog::Instance().GetCounter() || slot < 0)
        return;
    if (m_bResumeRequested) {
        m_bPaused = false;
        m_bResumeRequested = false;
    }
    if (m_bPaused)
        return;
    m_pModel->SetRows(slot + 1);
    m_pModel->Refresh(slot);
    m_nNewestRow = slot;
    ScrollToNewest();
    if (m_bPauseRequested) {
        m_bPaused = true;
        m_bPauseRequested = false;
    }
}

void CLogMessagesCtl::ScrollToNewest()
{
    if (m_nNewestRow >= 0 && m_nNewestRow < m_pModel->rowCount())
        scrollTo(m_pModel->index(m_nNewestRow, 0));
}

// Qt may lay out the view before Create has run, hence the model test. Without the scroll, a
// change of size could leave the newest row out of sight.
void CLogMessagesCtl::updateGeometries()
{
    QTableView::updateGeometries();
    if (m_pModel)
        ScrollToNewest();
}

std::string CLogMessagesCtl::FormatAll() const { return FormatLogText(ZentLog::Instance(), m_bShowCode); }

// Only raises a request and logs a marker; a following OnUpdate changes m_bPaused. The request is
// set before logging so that it is in place when the marker's update runs.
void CLogMessagesCtl::TogglePause()
{
    ZentLog& log = ZentLog::Instance();
    if (m_bPaused) {
        m_bResumeRequested = true;
        log.SetContext(__FILE__, __LINE__, 0);
        log.Log("****** Log Resuming");
    } else {
        m_bPauseRequested = true;
        log.SetContext(__FILE__, __LINE__, 0);
        log.Log("****** Log is Paused, press space bar to resume");
    }
}

void CLogMessagesCtl::OnCommand(int id)
{
    ZentLog& log = ZentLog::Instance();
    switch (id) {
    case ID_LOG_ERASE:
        log.Clear();
        // An update still queued from before the erase is dropped by OnUpdate while its counter is
        // above the log's.
        m_pModel->SetRows(0);
        break;
    case ID_LOG_PAUSE:
        TogglePause();
        break;
    case ID_LOG_SHOW_DEBUG:
        // Switches between 1, which lets debug messages through, and 0; any other threshold goes
        // to 1 first.
        log.SetThreshold(log.GetThreshold() != 1 ? 1 : 0);
        break;
    case ID_LOG_COPY_ALL:
        if (QClipboard* cb = QGuiApplication::clipboard())
            cb->setText(QString::fromStdString(FormatAll()));
        break;
    case ID_LOG_SAVE:
        SaveToFile();
        break;
    case ID_LOG_MAIL:
        SendMailToSupport("Log Output", FormatAll());
        break;
    default:
        break;
    }
}

void CLogMessagesCtl::SaveToFile()
{
    auto chosen = platform::Dialogs().SaveFileName("Save Log", "", kLogDefaultName, kLogFileFilter);
    if (!chosen || chosen->empty())
        return;
    std::string path = *chosen;
    // A name without a suffix gets one: "run" becomes "run.log", while "run.txt" stays.
    if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty())
        path += ".log";
    std::string error;
    bool openFailed = false;
    if (!WriteLogFile(path, FormatAll(), &error, &openFailed)) {
        if (openFailed)
            platform::AppMessage(kMsgCannotOpenOutput, platform::MsgIcon::Warning);
        else
            platform::AppMessage("Cannot write the log to " + path + ": " + error,
                                 platform::MsgIcon::Warning);
    }
}

void CLogMessagesCtl::contextMenuEvent(QContextMenuEvent* e)
{
    if (!CZentMainFrame::GetMainFrame())
        return;
    ZentLog& log = ZentLog::Instance();
    QMenu menu(QStringLiteral("Messages"), this);
    struct Item {
        int id;
        const char* text;
    };
    static const Item kItems[] = {
        {ID_LOG_ERASE, "Erase"},
        {ID_LOG_PAUSE, "Pause"},
        {ID_LOG_SHOW_DEBUG, "Show Debug Messages"},
        {ID_LOG_COPY_ALL, "Select and Copy All"},
        {ID_LOG_SAVE, "Save Log To File..."},
        {ID_LOG_MAIL, "Mail Log to Zentor..."},
    };
    for (const Item& it : kItems) {
        QAction* a = menu.addAction(QString::fromUtf8(it.text));
        a->setData(it.id);
        if (it.id == ID_LOG_PAUSE) {
            a->setCheckable(true);
            // Shows the state in effect, not a request still waiting for its OnUpdate.
            a->setChecked(m_bPaused);
        } else if (it.id == ID_LOG_SHOW_DEBUG) {
            a->setCheckable(true);
            a->setChecked(log.GetThreshold() == 1);
        }
    }
    // exec returns null when the menu is dismissed; otherwise the id stored in the action's data
    // picks the command.
    if (QAction* chosen = menu.exec(e->globalPos()))
        OnCommand(chosen->data().toInt());
}

void CLogMessagesCtl::keyPressEvent(QKeyEvent* e)
{
    if (e->text() == QLatin1String(" "))
        TogglePause();
    QTableView::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

void CMessagesPane::Options::DoPropExchange(CZentSettingsNode& node)
{
    // The log's threshold is itself the stored option, so there is no member to keep in step.
    // Saving reads it; loading writes it back as 1 or 0.
    ZentLog& log = ZentLog::Instance();
    bool showDebug = log.GetThreshold() == 1;
    node.ExchangeBool("ShowDebugLevel", showDebug, true);
    if (node.IsLoading())
        log.SetThreshold(showDebug ? 1 : 0);
}

CMessagesPane::CMessagesPane(bool showCodes) : CZentPane(ID_MESSAGES_PANE), m_bShowCode(showCodes)
{
    m_pOptions = std::make_unique<Options>();
}

QWidget* CMessagesPane::CreateClientWindow(QWidget* parent)
{
    auto* ctl = new CLogMessagesCtl(parent);
    ctl->SetShowCode(m_bShowCode);
    ctl->Create(parent);
    m_pCtl = ctl;
    SetClientWindow(ctl);
    return ctl;
}
