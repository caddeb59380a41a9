#pragma once
// The messages pane: a list over the log store's ring that follows new messages, with the
// context commands erase, pause, debug messages, copy, save and mail.
#include "framework/base/ZentLog.h"
#include "framework/widgets/ZentPane.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <string>

// Command ids of the context menu (menu 14002 "Messages").
enum MessagesCommand : int {
    ID_LOG_SAVE = 46001,
    ID_LOG_COPY_ALL = 46002,
    ID_LOG_ERASE = 46023,
    ID_LOG_MAIL = 46024,
    ID_LOG_SHOW_DEBUG = 46025,
    ID_LOG_PAUSE = 46061,
};
inline constexpr int ID_MESSAGES_PANE = 46063;
inline constexpr int IDR_MESSAGES_MENU = 14002;
inline constexpr int IDC_LOG_MESSAGES = 9721;

inline constexpr const char* kLogFileFilter = "Zentor log (*.log)|*.log|All Files (*.*)|*.*||";
inline constexpr const char* kLogDefaultName = "Zentor.log";
inline constexpr const char* kMsgCannotOpenOutput = "Cannot open output file!";

// Text of all entries the store still holds, oldest first, one line each:
// "%s %s\n" (time, text) or "%s *DEBUG* %s\n"; with codes "%s %s %s\n" / "%s %s *DEBUG* %s\n".
std::string FormatLogText(const ZentLog& log, bool showCode);

// Writes the text with CR LF line ends (UTF-8), through a temporary file. False with a reason
// when it cannot be written; openFailed tells a file that cannot be created from a failed write.
bool WriteLogFile(const std::string& path, const std::string& text, std::string* error, bool* openFailed);

// The support mailbox (from the key store, with a built-in default).
std::string SupportMailAddress();
// Hands the log to the mail client: the text is saved to "Zentor.log" in the program folder
// and a mailto: link names that file. 0 when the mail client was started, -1 when no mail
// handler exists, -3 when it could not be started.
int SendMailToSupport(const std::string& subject, const std::string& text);

class CLogMessagesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CLogMessagesModel(bool showCode, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows ring slots 0..rows-1.
    void SetRows(int rows);
    void Refresh(int row);

private:
    bool m_bShowCode;
    int m_nRows = 0;
};

class CLogMessagesCtl : public QTableView, public ZentLogSubscriber {
    Q_OBJECT
public:
    explicit CLogMessagesCtl(QWidget* parent = nullptr);
    ~CLogMessagesCtl() override;

    void SetShowCode(bool show) { m_bShowCode = show; }
    // Columns and rows from the store as it is now.
    bool Create(QWidget* parent);
    void OnLogMessage(int level, const char* sourceFile, int line, const struct tm& localTime,
                      int milliseconds, const char* message, int slot, int counter) override;
    std::string FormatAll() const;

    // Commands.
    void OnCommand(int id);
    void TogglePause();
    bool IsPaused() const { return m_bPaused; }
    bool IsCreated() const { return m_bCreated; }
    CLogMessagesModel* Model() const { return m_pModel; }
    // The queued update (slot, counter).
    void OnUpdate(int slot, int counter);

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The view lays out its rows later than an update adds them (and not at all while hidden):
    // the newest row is brought into view again once they are laid out.
    void updateGeometries() override;

private:
    void SaveToFile();
    void ScrollToNewest();

    bool m_bShowCode = false;
    bool m_bCreated = false;
    bool m_bPaused = false;
    bool m_bPauseRequested = false;
    bool m_bResumeRequested = false;
    int m_nMenuId = IDR_MESSAGES_MENU;
    int m_nNewestRow = -1;  // the row to keep in view; -1 once the user scrolled himself
    CLogMessagesModel* m_pModel = nullptr;
};

class CMessagesPane : public CZentPane {
public:
    // The pane's one key: whether debug messages are stored and shown.
    class Options : public CZentPane::Options {
    public:
        void DoPropExchange(CZentSettingsNode& node) override;
    };

    explicit CMessagesPane(bool showCodes = false);
    QString GetTitle() const override { return QStringLiteral("Messages"); }
    QSize GetDefaultSize() const override { return QSize(500, 200); }
    QWidget* CreateClientWindow(QWidget* parent) override;
    CLogMessagesCtl* GetControl() const { return m_pCtl; }

private:
    QPointer<CLogMessagesCtl> m_pCtl;
    bool m_bShowCode;
};
