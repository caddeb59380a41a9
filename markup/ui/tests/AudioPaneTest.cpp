// The audio pane: rows for markers, channels and units, and the sounds played for the events
// crossed while the current time moves, through a fake sound device and an injected sleeper.
#include "markup/ui/AudioPane.h"
#include "FakeSoundDevice.h"
#include "GridPaneFixture.h"
#include "markup/model/Channel.h"
#include "markup/model/SoundList.h"
#include "tools/testsupport/Screenshot.h"

namespace {

class AudioPaneTest : public GridPaneTest {
protected:
    void SetUp() override
    {
        GridPaneTest::SetUp();
        platform::SetMessageSink(&sink);
        ASSERT_TRUE(app->InitInstance({}));
        // Sounds whose bytes tell them apart: sound i plays bytes of value 0x10 + i.
        CSoundList* list = app->GetSoundList();
        list->LoadDefaults();
        for (int i = 0; i < 4; ++i)
            list->SetFileName(i,
                              WriteTestWave(dir.path() + "s" + std::to_string(i) + ".wav",
                                            static_cast<uint8_t>(0x10 + i), 64));
        doc->SetDataEnd(doc->SecondsToTicks(100.0));
    }
    void TearDown() override
    {
        frame.views.clear();
        view.reset();
        app->ExitInstance();
        platform::SetMessageSink(nullptr);
        GridPaneTest::TearDown();
    }
    void MakeView()
    {
        view = std::make_unique<CAudioView>();
        view->sleep = [this](int ms) { sleeps.push_back(ms); };
        frame.views.push_back(view.get());
        view->resize(360, 300);
        view->OnInitialUpdate();
        view->show();
    }
    CChannel* AddChannel(const std::string& name, std::vector<int64_t> times, std::vector<int16_t> units)
    {
        const int n = doc->GetChannelCount();
        doc->SetChannelCount(n + 1);
        CChannel* ch = doc->GetChannel(n);
        ch->SetName(name);
        ch->m_kind = CK_SPIKES;
        ch->m_timestamps = std::move(times);
        ch->m_units = std::move(units);
        ch->m_valid.assign(ch->m_timestamps.size(), true);
        for (int16_t u : ch->m_units) {
            ++ch->m_waveformCounts[u];
            ch->m_unitCount = std::max<int32_t>(ch->m_unitCount, u);
        }
        return ch;
    }
    void Check(int row)
    {
        view->Model()->setData(view->Model()->index(row - 1, AC_PLAY - 1), Qt::Checked, Qt::CheckStateRole);
        QApplication::processEvents();
    }
    // Moves the current time (the window follows, as playback moves it).
    void MoveTo(double seconds)
    {
        app->SetTimeWindow(seconds - 5.0, seconds + 5.0, false);
        BroadcastHint(HINT_TIME_CHANGED);
    }
    QString Cell(int row, int col) { return view->Model()->index(row - 1, col - 1).data().toString(); }

    platform::RecordingMessageSink sink;
    FakeSoundDevice device;
    std::unique_ptr<CAudioView> view;
    std::vector<int> sleeps;
};

TEST_F(AudioPaneTest, PlaysTheSoundOfEachMarkerAndUnitCrossed)
{
    CMarker* a = Add("Alpha", MT_TIME);
    a->InsertTime(doc->SecondsToTicks(6.0), false);
    a->m_sound = 1;
    CMarker* trial = Add("Trial", MT_INTERVAL);
    trial->InsertInterval(doc->SecondsToTicks(6.5), doc->SecondsToTicks(7.5));
    trial->m_sound = 3;
    CChannel* ch = AddChannel("sig001", {doc->SecondsToTicks(6.2), doc->SecondsToTicks(6.4)}, {0, 2});
    ch->m_unitSounds[0] = 0;
    ch->m_unitSounds[2] = 2;
    app->m_showUnitsInAudioView = true;
    MakeView();
    // Rows: the two markers, then units U and b of the channel.
    ASSERT_EQ(view->Model()->rowCount(), 4);
    EXPECT_EQ(Cell(3, AC_NAME), "sig001U");
    EXPECT_EQ(Cell(4, AC_NAME), "sig001b");
    EXPECT_EQ(Cell(1, AC_SOUND), "Ding");
    for (int r = 1; r <= 4; ++r)
        Check(r);
    EXPECT_EQ(view->PlayedMarkers(), (std::vector<int> {0, 1}));
    EXPECT_EQ(view->PlayedChannelRows(), (std::vector<int> {0, 1}));

    MoveTo(5.0);  // from time 0, outside the window: nothing
    EXPECT_TRUE(device.Snapshot().empty());
    MoveTo(7.0);  // crosses Alpha, both units and the trial's start
    ASSERT_TRUE(device.WaitForStreams(4));
    // Each row's own sound: unit U sound 0, unit b sound 2, Alpha 1, the trial 3 (the player
    // takes up its requests in sound order).
    std::vector<uint8_t> sounds = device.FirstBytes();
    std::sort(sounds.begin(), sounds.end());
    EXPECT_EQ(sounds, (std::vector<uint8_t> {0x10, 0x11, 0x12, 0x13}));
    MoveTo(8.0);  // the trial's end
    ASSERT_TRUE(device.WaitForStreams(5));
    EXPECT_EQ(device.FirstBytes().back(), 0x13);
    EXPECT_EQ(sleeps, (std::vector<int> {10, 10})) << "a pause before the third and fourth sound";
    testsupport::SaveScreenshot(view.get(), "audio_pane");
}

TEST_F(AudioPaneTest, AMoveSoundsAtMostNineEventsAndBackwardsToo)
{
    CMarker* m = Add("Many", MT_TIME);
    for (int i = 0; i < 40; ++i)
        m->InsertTime(doc->SecondsToTicks(6.0 + i * 0.01), false);
    MakeView();
    Check(1);
    MoveTo(5.0);
    MoveTo(7.0);
    ASSERT_TRUE(device.WaitForStreams(1));
    QThread::msleep(100);
    QApplication::processEvents();
    // Nine plays of one sound coalesce on the box until its thread takes them; the sleeper
    // shows how many were asked for: a pause before each play after the second.
    EXPECT_EQ(sleeps.size(), 7u);
    sleeps.clear();
    MoveTo(5.5);
    EXPECT_EQ(sleeps.size(), 7u) << "playing backwards sounds the events passed as well";
    // After a rewind the first move plays nothing when time 0 lies outside the window.
    BroadcastHint(HINT_CLEAR_TAILS);
    sleeps.clear();
    MoveTo(7.0);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(view->LastTime(), app->GetCurrentTime());
}

TEST_F(AudioPaneTest, SoundChoicesFollowTheListAndBadLoadsPlayNothing)
{
    CMarker* m = Add("Alpha", MT_TIME);
    m->m_sound = 5;
    m->InsertTime(doc->SecondsToTicks(6.0), false);
    CChannel* ch = AddChannel("sig002", {doc->SecondsToTicks(6.1)}, {1});
    ch->m_unitCount = 5000;  // a damaged header: rows stop at unit z
    ch->m_unitSounds[0] = 9;
    // Sound 1 fails to load: sound 2 must still play its own file.
    app->GetSoundList()->SetFileName(1, dir.path() + "missing.wav");
    app->GetSoundList()->Remove(3);
    MakeView();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "At least one sound failed to load.\nPlease check the filenames in Tools | Options | Sounds");
    EXPECT_EQ(view->BoxIndices(), (std::vector<int> {0, -1, 1}));
    EXPECT_EQ(m->m_sound, 2) << "clamped to the last sound";
    EXPECT_EQ(ch->m_unitSounds[0], 2);

    // The combo's choice (one-based) becomes the marker's sound.
    view->Model()->setData(view->Model()->index(0, AC_SOUND - 1), QStringLiteral("2"), Qt::EditRole);
    QApplication::processEvents();
    EXPECT_EQ(m->m_sound, 1);
    Check(1);
    Check(2);
    MoveTo(5.0);
    MoveTo(7.0);
    ASSERT_TRUE(device.WaitForStreams(1));
    QThread::msleep(100);
    // The channel's sound (2, the third file); the marker's sound 1 did not load: silent.
    EXPECT_EQ(device.FirstBytes(), std::vector<uint8_t> {0x12});

    // With an empty sound list the saved choices survive and nothing plays.
    sink.shown.clear();
    while (app->GetSoundList()->GetCount() > 0)
        app->GetSoundList()->Remove(0);
    BroadcastHint(HINT_OPTIONS_CHANGED);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "There are no loaded sounds.\nPlease load some in Tools | Options | Sounds");
    EXPECT_EQ(m->m_sound, 1);
    MoveTo(8.0);
    MoveTo(5.0);
    QThread::msleep(50);
    EXPECT_EQ(device.Snapshot().size(), 1u);
}

// The drop-down offers each sound once and nothing else: no empty line to pick.
TEST_F(AudioPaneTest, TheSoundDropDownListsEachSoundOnce)
{
    Add("Alpha", MT_TIME);
    MakeView();
    const QModelIndex cell = view->Model()->index(0, AC_SOUND - 1);
    view->setCurrentIndex(cell);
    view->edit(cell);
    auto* combo = view->findChild<CZqxComboBox*>();
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    QStringList names;
    for (int i = 0; i < app->GetSoundList()->GetCount(); ++i)
        names << QString::fromStdString(app->GetSoundList()->GetName(i));
    EXPECT_EQ(items, names);
    EXPECT_EQ(combo->count(), 4);
}

TEST_F(AudioPaneTest, ShowUnitsTogglesTheRowsAndForgetsTheCheckedChannels)
{
    AddChannel("sig003", {10, 20, 30}, {0, 1, 1});
    MakeView();
    ASSERT_EQ(view->Model()->rowCount(), 1);
    EXPECT_EQ(Cell(1, AC_NAME), "sig003");
    EXPECT_EQ(Cell(1, AC_COUNT), "3");
    EXPECT_EQ(Cell(1, AC_TYPE), "Spikes");
    Check(1);
    ASSERT_TRUE(view->ExecuteMenuCommand(ID_AUDIO_SHOW_UNITS));
    EXPECT_TRUE(app->m_showUnitsInAudioView);
    ASSERT_EQ(view->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(2, AC_NAME), "sig003a");
    EXPECT_EQ(Cell(2, AC_COUNT), "2");
    EXPECT_TRUE(view->PlayedChannelRows().empty());
}

}  // namespace
