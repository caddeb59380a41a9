#pragma once
// The Channels pane: one grid row per channel of the data file with its name, kind, count,
// show flag (whether the activity raster draws it), invalidated waveforms and unit counts.

#include "framework/widgets/ZentPane.h"
#include "markup/ui/ZqxGridView.h"

#include <vector>

inline constexpr int ID_CHANNELS_PANE = 33186;
inline constexpr int IDR_CHANNELS_MENU = 207;

enum ChannelsViewCommand : int {
    ID_CHANNELS_SHOW_WITH_SPIKES = 33310,
    ID_CHANNELS_SHOW_CONTINUOUS = 33314,
    ID_CHANNELS_UNSHOW_ALL = 33311,
    ID_CHANNELS_SET_AS_TOP_ROW = 33027,
};

// Grid columns (column 0 is the row header).
enum ChannelsColumn : int {
    CC_NAME = 1,
    CC_TYPE = 2,
    CC_COUNT = 3,
    CC_SHOW = 4,
    CC_INVALID = 5,
    CC_UNSORTED = 6,
    CC_UNIT_A = 7,  // up to 32 for unit z
    CC_LAST = 32,
};

class CChannelsView;

class CChannelsModel : public CZqxGridModel {
    Q_OBJECT
public:
    explicit CChannelsModel(CChannelsView* view);
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Text of a grid cell (grid row and column) as the grid holds it.
    QString CellText(int row, int col) const;
    // The Invalid cell of one channel, counted now.
    void UpdateInvalidCell(int channel);

protected:
    QString HeaderText(int section, Qt::Orientation orientation) const override;
    void ReadRows() override;

private:
    std::vector<int> m_invalid;
};

class CChannelsView : public CZqxGridView {
    Q_OBJECT
public:
    explicit CChannelsView(QWidget* parent = nullptr);
    static const CZentViewClass ViewClass;

    void OnInitialUpdate() override;
    void OnUpdate(CZentView* sender, int hint, intptr_t extra) override;
    void FillGrid();
    void OnModifyCell(int row, int col) override;

    void OnShowChannelsWithSpikes();
    void OnShowContinuousChannels();
    void OnUnshowAllChannels();
    void OnSetAsTopRow();

    CChannelsModel* Model() const { return m_model; }

protected:
    std::vector<GridMenuItem> MenuItems() override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    CChannelsModel* m_model;
};

class CChannelsPane : public CZentPane {
public:
    CChannelsPane();
    QString GetTitle() const override { return QStringLiteral("Channels"); }
    QSize GetDefaultSize() const override { return QSize(400, 300); }
};
