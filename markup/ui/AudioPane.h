#pragma once
// The audio pane ("Audio Output View"): a row per marker and per spike channel (or per unit)
// with a Play check box and a sound from the application's sound list. Each time the current
// time moves, the sounds of the checked rows whose events lie between the previous and the
// new time are played, at most 9 per move.
#include "framework/widgets/ZentPane.h"
#include "markup/ui/ZqxGridView.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CWaveBox;

inline constexpr int ID_AUDIO_PANE = 33301;
inline constexpr int IDR_AUDIO_MENU = 254;
enum AudioViewCommand : int { ID_AUDIO_SHOW_UNITS = 33318, ID_AUDIO_SELECT_SOUNDS = 33319 };
enum AudioColumn : int { AC_NAME = 1, AC_TYPE = 2, AC_COUNT = 3, AC_PLAY = 4, AC_SOUND = 5 };

class CAudioView;

// The grid's cells as the rows were built; Play and Sound are edited here.
class CAudioModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        QString header, name, type, count;
        int play = 0;
        int sound = 1;  // one-based index into the choice list
    };
    explicit CAudioModel(CAudioView* view);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void SetRows(std::vector<Row> rows);
    std::vector<Row>& Rows() { return m_rows; }

private:
    CAudioView* m_view;
    std::vector<Row> m_rows;
};

class CAudioView : public CZqxGridView, public CZqxComboBoxOwner {
    Q_OBJECT
public:
    struct ChanRowContents {
        int32_t channel = 0;
        int32_t unit = -1;  // -1 the whole channel, 0 unsorted, 1 .. 26 units a .. z
    };
    // Rows for units run 0 .. 26 whatever the file's header claims.
    static constexpr int kMaxUnit = 26;
    static constexpr int kMaxSoundsPerMove = 9;

    explicit CAudioView(QWidget* parent = nullptr);
    ~CAudioView() override;
    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;
    void OnComboCloseUp() override;
    void OnModifyCell(int row, int col) override;

    void LoadSounds();
    void BuildRows();
    void ReadPlayChecks();
    // Plays the events between the previous and the current time.
    void PlayEventsPassed();
    void OnShowUnits();

    // The 10 ms waits between sounds; tests put their own.
    std::function<void(int ms)> sleep;

    CAudioModel* Model() const { return m_model; }
    const std::vector<ChanRowContents>& ChannelRows() const { return m_chanRows; }
    const std::vector<int>& PlayedMarkers() const { return m_playedMarkers; }
    const std::vector<int>& PlayedChannelRows() const { return m_playedChanRows; }
    // The box index of each sound of the list; -1 when it did not load.
    const std::vector<int>& BoxIndices() const { return m_boxIndex; }
    QString ChoiceList() const { return m_choices; }
    int64_t LastTime() const { return m_lastTime; }

protected:
    std::vector<GridMenuItem> MenuItems() override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // Plays sound s of the list; false when it is not loaded.
    void PlaySound(int s, int& played);
    void PlayTimes(const std::vector<int64_t>& times, int64_t lo, int64_t hi, int s, int& played,
                   const std::vector<int16_t>* units = nullptr, int unit = -1);

    CAudioModel* m_model;
    std::unique_ptr<CWaveBox> m_box;
    std::vector<int> m_boxIndex;
    QString m_choices;
    std::vector<ChanRowContents> m_chanRows;
    std::vector<int> m_playedMarkers;
    std::vector<int> m_playedChanRows;
    int64_t m_lastTime = 0;
};

class CAudioPane : public CZentPane {
public:
    CAudioPane();
    QString GetTitle() const override { return QStringLiteral("Audio"); }
    QSize GetDefaultSize() const override { return QSize(300, 600); }
};
