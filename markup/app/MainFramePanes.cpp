/*
 * Turns a pane id into a pane object. A constant table decides which ids exist, and a map filled
 * at run time holds the factories registered for them. Creation checks the table, then tries the
 * factory, then falls back to a built-in pane, so a factory registered later does not change panes
 * already made.
 */
#include "markup/app/MainFramePanes.h"

#include "framework/widgets/MessagesPane.h"

#include <QLabel>
#include <QPalette>

#include <iterator>
#include <map>

namespace {

constexpr MarkupPaneInfo kPanes[] = {
    {IDP_VIDEO, "Video", 600, 500, false},
    {IDP_INPUT, "Input", 400, 250, false},
    {IDP_CHANNELS, "Channels", 400, 300, false},
    {IDP_MARKERS, "Markers", 300, 250, false},
    {IDP_MARKER_OCCS, "Marker Occurrences", 150, 500, true},
    {IDP_FILE_INFO, "File Info", 300, 600, false},
    {IDP_SCALAR, "Scalar", 50, 500, true},
    {IDP_AUDIO, "Audio", 300, 600, false},
    {IDP_ACTIVITY, "Activity", 800, 250, false},
    {IDP_MESSAGES, "Messages", 500, 200, false},
};

std::map<int, MarkupPaneFactory>& Factories()
{
    // Built on the first call, so a registration from another source file's static initialiser
    // still finds a constructed map.
    static std::map<int, MarkupPaneFactory> factories;
    return factories;
}

}  // namespace

const MarkupPaneInfo* FindMarkupPaneInfo(int paneId)
{
    for (const MarkupPaneInfo& info : kPanes)
        if (info.id == paneId)
            return &info;
    return nullptr;
}

const MarkupPaneInfo* MarkupPaneTable(int& count)
{
    count = static_cast<int>(std::size(kPanes));
    return kPanes;
}

void RegisterMarkupPaneFactory(int paneId, MarkupPaneFactory factory)
{
    // An id outside the table is dropped silently; a second registration for an id replaces the
    // first.
    if (FindMarkupPaneInfo(paneId))
        Factories()[paneId] = std::move(factory);
}

std::unique_ptr<CZentPane> CreateMarkupPane(int paneId)
{
    const MarkupPaneInfo* info = FindMarkupPaneInfo(paneId);
    if (!info)
        return nullptr;
    auto it = Factories().find(paneId);
    // An empty function or a factory that returns null falls through to the fallbacks below.
    if (it != Factories().end() && it->second)
        if (std::unique_ptr<CZentPane> pane = it->second())
            return pane;
    if (paneId == IDP_MESSAGES)
        return std::make_unique<CMessagesPane>();
    return std::make_unique<CMarkupPlaceholderPane>(*info);
}

// Keeps a reference to info, not a copy, so the entry must outlive the pane; CreateMarkupPane
// passes one from the static table.
CMarkupPlaceholderPane::CMarkupPlaceholderPane(const MarkupPaneInfo& info) : CZentPane(info.id), m_info(info)
{
}

QString CMarkupPlaceholderPane::GetTitle() const { return QString::fromUtf8(m_info.title); }

QSize CMarkupPlaceholderPane::GetDefaultSize() const { return QSize(m_info.width, m_info.height); }

QWidget* CMarkupPlaceholderPane::CreateClientWindow(QWidget* parent)
{
    auto* label = new QLabel(GetTitle(), parent);
    // The id keeps names distinct between pane kinds: Video gives placeholder_33159.
    label->setObjectName(QStringLiteral("placeholder_%1").arg(m_info.id));
    label->setAlignment(Qt::AlignCenter);
    // Greyed like a disabled label, but it must still take the keyboard focus.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(palette);
    // Keys typed while the pane holds the focus still reach the document.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setMinimumSize(40, 40);
    return label;
}
