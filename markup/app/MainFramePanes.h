#pragma once
// The markup frame's pane table: pane id, title, default size, whether several may exist,
// and the factory that makes the pane. Panes of the markup user interface register their
// factories at start-up; an id without one gets a placeholder pane with the right title.

#include "framework/widgets/ZentPane.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// Pane ids, which are also the ids of the View commands that show them.
enum MarkupPaneId : int {
    IDP_VIDEO = 33159,
    IDP_INPUT = 33185,
    IDP_CHANNELS = 33186,
    IDP_MARKERS = 33208,
    IDP_MARKER_OCCS = 33209,
    IDP_FILE_INFO = 33210,
    IDP_SCALAR = 33218,
    IDP_AUDIO = 33301,
    IDP_ACTIVITY = 33340,
    IDP_MESSAGES = 46063,
};

struct MarkupPaneInfo {
    int id;
    const char* title;
    int width;
    int height;
    bool several;
};

// The table entry of a pane id, or null for an id that is not a markup pane.
const MarkupPaneInfo* FindMarkupPaneInfo(int paneId);
// Every entry, in the table's order.
const MarkupPaneInfo* MarkupPaneTable(int& count);

using MarkupPaneFactory = std::function<std::unique_ptr<CZentPane>()>;
// Registers the real pane class for an id of the table (replacing the placeholder).
void RegisterMarkupPaneFactory(int paneId, MarkupPaneFactory factory);
// A new pane for the id: the registered class, the messages pane, or a placeholder; null for
// ids outside the table.
std::unique_ptr<CZentPane> CreateMarkupPane(int paneId);

// Stands in for a pane whose class is not part of the program yet.
class CMarkupPlaceholderPane : public CZentPane {
public:
    explicit CMarkupPlaceholderPane(const MarkupPaneInfo& info);
    QString GetTitle() const override;
    QSize GetDefaultSize() const override;
    QWidget* CreateClientWindow(QWidget* parent) override;

private:
    const MarkupPaneInfo& m_info;
};
