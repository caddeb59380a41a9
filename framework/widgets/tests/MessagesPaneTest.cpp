/*
 * Writes messages to the process-wide log and follows them into a list control, the clipboard, a
 * saved file and a screenshot. LogN stores the messages, Pump runs the event loop so that the
 * posted updates arrive, and the rows are then read back through the control's model. The log is a
 * singleton, so the fixture clears it and gives it a fixed clock before each test, which makes the
 * expected times and texts exact. Answers for file dialogs have to be queued before the command
 * that asks for them, and messages meant for the user are read from a recording sink.
 */
#include "framework/widgets/tests/FrameTestSupport.h"

#include "platform/DialogProvider.h"
#include "platform/MessageSink.h"
#include "platform/Registry.h"
#include "tools/testsupport/Screenshot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <sys/resource.h>

#include <QClipboard>
#include <QDockWidget>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>

using namespace frametest;

namespace {

class MessagesTest : public ::testing::Test {
protected:
    MessagesTest()
    {
        platform::SetMessageSink(&sink);
        platform::SetDialogProvider(&dialogs);
        // The log outlives a test, so messages and a threshold of 1 left by the test before are
        // reset here; the destructor does not undo them.
        ZentLog::Instance().Clear();
        ZentLog::Instance().SetThreshold(0);
        ZentLog::SetTimeSourceForTests(&FixedClock);
    }
    // Unhooks the clock, sink and dialogs while these members still exist, because members are
    // destroyed after this body has run.
    ~MessagesTest() override
    {
        ZentLog::SetTimeSourceForTests(nullptr);
        platform::SetMessageSink(nullptr);
        platform::SetDialogProvider(nullptr);
    }
    // Builds the time from local calendar fields, so the log shows "09:05:7.25" in whatever time
    // zone the test runs. The seconds come out without a leading zero.
    static void FixedClock(struct timespec& now)
    {
        struct tm local { };
        local.tm_year = 2024 - 1900;
        local.tm_mon = 5;
        local.tm_mday = 3;
        local.tm_hour = 9;
        local.tm_min = 5;
        local.tm_sec = 7;
        // A negative value lets mktime work out whether summer time applies; a fixed 0 or 1 could
        // shift the hour.
        local.tm_isdst = -1;
        now.tv_sec = mktime(&local);
        now.tv_nsec = 250 * 1000000L;
    }
    static void LogN(int first, int count, int level = 0)
    {
        for (int i = first; i < first + count; ++i) {
            // Log itself takes no level, so the level has to be passed with the context before the
            // message.
            ZentLog::Instance().SetContext("MessagesPaneTest.cpp", __LINE__, level);
            ZentLog::Instance().Log("message %d", i);
        }
    }
    // A control created as the frame would, inside a shown parent.
    CLogMessagesCtl* MakeControl(bool showCode = false)
    {
        // A second call destroys the pane made before, so finish with an earlier control before
        // asking for a new one.
        pane = std::make_unique<CMessagesPane>(showCode);
        holder.resize(600, 300);
        holder.show();
        return static_cast<CLogMessagesCtl*>(pane->CreateClientWindow(&holder));
    }
    // Texts of the rows the list shows, column c.
    static std::vector<std::string> Column(CLogMessagesCtl* ctl, int c)
    {
        std::vector<std::string> out;
        auto* m = ctl->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(m->data(m->index(r, c), Qt::DisplayRole).toString().toStdString());
        return out;
    }

    // Members are destroyed in reverse order: the pane goes before the holder that was given to
    // its control as parent, and env with its directory goes last.
    FrameEnv env;
    platform::RecordingMessageSink sink;
    platform::ScriptedDialogProvider dialogs;
    QWidget holder;
    std::unique_ptr<CMessagesPane> pane;
};

TEST_F(MessagesTest, PaneBasics)
{
    // This pane has no window, so its fixed properties must be readable before any control exists.
    CMessagesPane p;
    EXPECT_EQ(p.GetKind(), 46063);
    EXPECT_EQ(p.GetTitle(), "Messages");
    EXPECT_EQ(p.GetDefaultSize(), QSize(500, 200));
    EXPECT_EQ(p.GetViewClass(), nullptr);
    EXPECT_EQ(p.GetToolbarResourceId(), 0);
    auto* ctl = MakeControl();
    EXPECT_EQ(ctl->Model()->columnCount(), 2);
    EXPECT_EQ(ctl->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Message");
    EXPECT_EQ(ctl->columnWidth(0), 80);
    // The code column goes in between the two others, which moves the message text from column 1
    // to column 2.
    auto* coded = MakeControl(true);
    EXPECT_EQ(coded->Model()->columnCount(), 3);
    EXPECT_EQ(coded->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Code");
    EXPECT_EQ(coded->columnWidth(1), 40);
}

TEST_F(MessagesTest, ListFollowsTheRingWithoutDuplicatesOrGaps)
{
    auto* ctl = MakeControl();
    EXPECT_EQ(ctl->Model()->rowCount(), 0);
    LogN(0, 1);
    EXPECT_EQ(ctl->Model()->rowCount(), 0);  // the update is posted, not done inside the log call
    Pump();
    ASSERT_EQ(ctl->Model()->rowCount(), 1);
    EXPECT_EQ(Column(ctl, 1)[0], "message 0");
    EXPECT_EQ(Column(ctl, 0)[0], "09:05:7.25");

    // Message i lies in slot i modulo 1000, so message 1000 restarts the list at slot 0. Messages
    // 500 to 999 are still in the ring at this point but are no longer listed.
    LogN(1, 1499);
    Pump();
    // 1500 messages: slots 0..499 hold messages 1000..1499, the newest in slot 499.
    auto rows = Column(ctl, 1);
    ASSERT_EQ(rows.size(), 500u);
    for (int r = 0; r < 500; ++r)
        EXPECT_EQ(rows[r], "message " + std::to_string(1000 + r));

    LogN(1500, 500);
    Pump();
    // 2000 messages: the whole ring, messages 1000..1999, each once and in order.
    rows = Column(ctl, 1);
    ASSERT_EQ(rows.size(), 1000u);
    // A set drops repeated texts, so its size equals the row count just when no message is listed
    // twice.
    std::set<std::string> unique(rows.begin(), rows.end());
    EXPECT_EQ(unique.size(), 1000u);
    for (int r = 0; r < 1000; ++r)
        EXPECT_EQ(rows[r], "message " + std::to_string(1000 + r)) << r;

    // The next message lands in slot 0 again and the list starts over from there.
    LogN(2000, 1);
    Pump();
    rows = Column(ctl, 1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], "message 2000");
}

TEST_F(MessagesTest, ControlCreatedLateShowsEachSlotOnce)
{
    LogN(0, 1500);
    // There is no Pump here: a control has to fill itself from the log while it is being created.
    auto* ctl = MakeControl();
    EXPECT_EQ(ctl->Model()->rowCount(), 500);
    ZentLog::Instance().Clear();
    auto* empty = MakeControl();
    EXPECT_EQ(empty->Model()->rowCount(), 0);
}

// More rows than fit: after every update the newest row is in view, whether it came alone or
// with many others, and also in a list that was hidden when it came.
TEST_F(MessagesTest, TheNewestRowIsScrolledIntoView)
{
    auto* ctl = MakeControl(true);
    ctl->resize(500, 160);
    // The whole row rectangle must lie inside the viewport, so a row cut off at the bottom edge
    // counts as not in view.
    auto newestInView = [ctl] {
        const int rows = ctl->Model()->rowCount();
        const QRect row = ctl->visualRect(ctl->Model()->index(rows - 1, 0));
        return rows > 0 && !row.isEmpty() && ctl->viewport()->rect().contains(row);
    };
    int logged = 0;
    // The totals run 1, 31, 32, 33, 233, 234, so the list first overflows within a batch and then
    // grows by single rows and by a large jump.
    for (int batch : {1, 30, 1, 1, 200, 1}) {
        LogN(logged, batch);
        logged += batch;
        Pump();
        EXPECT_TRUE(newestInView()) << "after " << logged;
    }
    ctl->hide();
    LogN(logged, 20);
    Pump();
    ctl->show();
    // The list needs another turn of the event loop after it is shown, before its row positions
    // are measured.
    Pump();
    EXPECT_TRUE(newestInView()) << "shown again";
}

TEST_F(MessagesTest, PauseHoldsTheListUntilResumed)
{
    auto* ctl = MakeControl();
    LogN(0, 2);
    Pump();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QCoreApplication::sendEvent(ctl, &space);
    Pump();
    EXPECT_TRUE(ctl->IsPaused());
    // Two messages plus the pause notice.
    ASSERT_EQ(ctl->Model()->rowCount(), 3);
    EXPECT_EQ(Column(ctl, 1)[2], "****** Log is Paused, press space bar to resume");
    LogN(2, 3);
    Pump();
    EXPECT_EQ(ctl->Model()->rowCount(), 3);
    // The command toggles the same state as the space bar. The three held messages are added first
    // and the notice last: 3 + 3 + 1 = 7 rows.
    ctl->OnCommand(ID_LOG_PAUSE);
    Pump();
    EXPECT_FALSE(ctl->IsPaused());
    auto rows = Column(ctl, 1);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[3], "message 2");
    EXPECT_EQ(rows[5], "message 4");
    EXPECT_EQ(rows[6], "****** Log Resuming");
}

TEST_F(MessagesTest, EraseEmptiesTheListAndDropsUpdatesPostedBefore)
{
    auto* ctl = MakeControl();
    LogN(0, 5);
    ctl->OnCommand(ID_LOG_ERASE);  // the five updates are still queued
    Pump();
    EXPECT_EQ(ctl->Model()->rowCount(), 0);
    // Erasing must drop just the stale updates; a message logged afterwards has to appear as
    // usual.
    LogN(5, 1);
    Pump();
    ASSERT_EQ(ctl->Model()->rowCount(), 1);
    EXPECT_EQ(Column(ctl, 1)[0], "message 5");
}

TEST_F(MessagesTest, DebugMessagesFollowTheThreshold)
{
    auto* ctl = MakeControl();
    LogN(0, 1, 1);  // debug, threshold 0: neither stored nor shown
    LogN(1, 1, 0);
    Pump();
    ASSERT_EQ(ctl->Model()->rowCount(), 1);
    // Raising the threshold does not bring back message 0, which was never stored, so the list
    // ends with messages 1 and 2.
    ctl->OnCommand(ID_LOG_SHOW_DEBUG);
    EXPECT_EQ(ZentLog::Instance().GetThreshold(), 1);
    LogN(2, 1, 1);
    Pump();
    auto rows = Column(ctl, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "*DEBUG* message 2");
    ctl->OnCommand(ID_LOG_SHOW_DEBUG);
    EXPECT_EQ(ZentLog::Instance().GetThreshold(), 0);
}

TEST_F(MessagesTest, FormattedTextHasTheLogLineForms)
{
    ZentLog& log = ZentLog::Instance();
    EXPECT_EQ(FormatLogText(log, false), "");
    log.SetThreshold(1);
    LogN(0, 1, 0);
    LogN(1, 1, 1);
    log.SetContext("VideoView", 1, 0);
    log.LogCode("C141", "coded %d", 2);
    EXPECT_EQ(FormatLogText(log, false),
              "09:05:7.25 message 0\n"
              "09:05:7.25 *DEBUG* message 1\n"
              "09:05:7.25 coded 2\n");
    // A message without a code keeps the space on both sides of the empty code, hence the two
    // spaces in the first two lines.
    EXPECT_EQ(FormatLogText(log, true),
              "09:05:7.25  message 0\n"
              "09:05:7.25  *DEBUG* message 1\n"
              "09:05:7.25 C141 coded 2\n");
}

TEST_F(MessagesTest, CopyTakesTheThousandNewestMessages)
{
    auto* ctl = MakeControl();
    LogN(0, 1500);
    // Nothing has been pumped, so the text has to come from the log and not from the list's rows.
    // Of messages 0 to 1499 the newest thousand start at 500.
    ctl->OnCommand(ID_LOG_COPY_ALL);
    QString text = QGuiApplication::clipboard()->text();
    // The text ends with a line break, which would otherwise add an empty 1001st entry.
    QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_EQ(lines.first(), "09:05:7.25 message 500");
    EXPECT_EQ(lines.last(), "09:05:7.25 message 1499");
    EXPECT_FALSE(text.contains('\r'));
}

TEST_F(MessagesTest, SaveWritesZentorLogWithCrLf)
{
    auto* ctl = MakeControl();
    LogN(0, 2);
    dialogs.fileAnswers.push_back(env.dir.file("Zentor"));  // no extension typed
    ctl->OnCommand(ID_LOG_SAVE);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].defaultName, "Zentor.log");
    EXPECT_EQ(dialogs.calls[0].filter, "Zentor log (*.log)|*.log|All Files (*.*)|*.*||");
    EXPECT_EQ(testsupport::ReadFileBytes(env.dir.file("Zentor.log")),
              "09:05:7.25 message 0\r\n09:05:7.25 message 1\r\n");
    EXPECT_TRUE(sink.shown.empty());

    // The directory does not exist and is not created, so opening fails and the user is told once.
    dialogs.fileAnswers.push_back(env.dir.file("missing/Zentor.log"));
    ctl->OnCommand(ID_LOG_SAVE);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Cannot open output file!");

    // An empty answer stands for a cancelled dialog: nothing is written and no further message
    // appears.
    dialogs.fileAnswers.push_back(std::nullopt);
    ctl->OnCommand(ID_LOG_SAVE);
    EXPECT_EQ(sink.shown.size(), 1u);
}

TEST_F(MessagesTest, WriteErrorsAreReported)
{
    // A file-size limit makes the writes fail part way, like a full disk.
    struct rlimit old { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises this signal, which by default ends the process. Once it is
    // ignored, the write returns an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Just the soft limit is lowered, so the process may raise it again without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // Starts as true so that the check below proves the function set it to false: the file did
    // open, and the writing failed.
    bool openFailed = true;
    bool ok = WriteLogFile(env.dir.file("big.log"), std::string(100000, 'x'), &error, &openFailed);
    // The limit holds for the whole process, so it is put back before any check can report or
    // return.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(openFailed);
    EXPECT_FALSE(error.empty());
    // A file written part way must not be left behind.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(env.dir.file("big.log"))));
}

TEST_F(MessagesTest, SupportAddressComesFromTheKeyStore)
{
    EXPECT_EQ(SupportMailAddress(), "support@zentor.com");
    // The second call has to see the new value, so the address may not be remembered from the
    // first one.
    ASSERT_TRUE(platform::Registry::SetString(platform::RegRoot::HKCU, "Software\\Zentor Inc\\Support",
                                              "MailAddress", "help@example.org"));
    EXPECT_EQ(SupportMailAddress(), "help@example.org");
}

TEST_F(MessagesTest, Screenshot)
{
    TestFrame frame;
    ASSERT_EQ(frame.Create(), 0);
    frame.RemoveAllPanes();
    frame.AddPane(new CMessagesPane(true), 3);
    frame.resize(800, 400);
    frame.show();
    // The debug message would be dropped at threshold 0. With it the log holds 3 + 1 + 1 = 5
    // messages, one for each expected row.
    ZentLog::Instance().SetThreshold(1);
    LogN(0, 3);
    LogN(3, 1, 1);
    ZentLog::Instance().SetContext("VideoView", 1, 0);
    ZentLog::Instance().LogCode("C141", "Recording started");
    Pump(10);
    QImage shot;
    EXPECT_FALSE(testsupport::SaveScreenshot(&frame, "framework_messages_pane", &shot).isEmpty());

    // Each row's text is drawn; the list's empty area below the rows is blank.
    auto* ctl = frame.findChild<CLogMessagesCtl*>();
    ASSERT_NE(ctl, nullptr);
    ASSERT_TRUE(ctl->isVisible());
    ASSERT_EQ(ctl->Model()->rowCount(), 5);
    // Row rectangles are relative to the viewport while the picture shows the whole frame, so each
    // one is shifted by this offset.
    const QPoint origin = ctl->viewport()->mapTo(&frame, QPoint(0, 0));
    auto cell = [&](int row, int column) {
        return ctl->visualRect(ctl->Model()->index(row, column)).translated(origin);
    };
    for (int row = 0; row < 5; ++row) {
        EXPECT_GT(testsupport::TextPixels(shot, cell(row, 0), ctl), 20) << "time of row " << row;
        EXPECT_GT(testsupport::TextPixels(shot, cell(row, 2), ctl), 20) << "message of row " << row;
    }
    EXPECT_GT(testsupport::TextPixels(shot, cell(4, 1), ctl), 10);  // the code C141
    EXPECT_EQ(testsupport::TextPixels(shot, cell(0, 1), ctl), 0);  // no code
    const QRect viewport(origin, ctl->viewport()->size());
    const QRect lastRow = cell(4, 0).united(cell(4, 2)) & viewport;
    const QRect empty =
        QRect(lastRow.left(), lastRow.bottom() + 1, lastRow.width(), lastRow.height() * 2) & viewport;
    // Clipping to the viewport could shorten the strip, even to nothing, and a shortened strip
    // would prove less.
    ASSERT_EQ(empty.height(), lastRow.height() * 2);
    EXPECT_TRUE(testsupport::IsUniform(shot, empty));
    EXPECT_GT(testsupport::CountColours(shot, lastRow), 10);
}

}  // namespace
