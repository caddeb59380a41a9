/*
 * Maps command ids to QActions and to the functions behind them. Action() is the one place that
 * makes an action, so a menu or toolbar may ask for an id before it is registered, and Register()
 * later fills in the same object. A trigger runs through Execute(), while UpdateUI() pulls states
 * from the rules whenever it is called. ReleaseBehaviour() drops the functions but keeps the
 * actions.
 */
#include "framework/widgets/CommandTable.h"

#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QWidget>

CCommandTable::CCommandTable(QWidget* owner) : m_owner(owner) { }

QAction* CCommandTable::Action(int id)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        return it->second.action;
    auto* a = new QAction(m_owner);
    a->setData(id);
    a->setObjectName(QStringLiteral("cmd_%1").arg(id));
    // Only the id is bound, and the handler is looked up at each trigger, so a later registration
    // takes effect. The table itself is captured and must outlive any trigger of its actions.
    QObject::connect(a, &QAction::triggered, a, [this, id]() { Execute(id); });
    if (m_disableUnhandled)
        a->setEnabled(false);
    m_entries[id].action = a;
    return a;
}

QAction* CCommandTable::Find(int id) const
{
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second.action;
}

QAction* CCommandTable::Register(const CommandDef& def)
{
    QAction* a = Action(def.id);
    Entry& e = m_entries[def.id];
    const QString text = QString::fromUtf8(def.text);
    a->setText(text);
    // Set rather than derived, so a text that changes later keeps the button's text.
    a->setIconText(QString(text).remove('&').remove(QStringLiteral("...")));
    // Taken before buttonText can replace the icon text, so the tooltip keeps the full name:
    // "&Open..." gives "Open".
    a->setToolTip(a->iconText());
    if (def.buttonText)
        a->setIconText(QString::fromUtf8(def.buttonText));
    if (def.statusTip)
        a->setStatusTip(QString::fromUtf8(def.statusTip));
    if (def.shortcut)
        a->setShortcut(QKeySequence(QString::fromUtf8(def.shortcut)));
    if (!def.icon.isNull())
        a->setIcon(def.icon);
    a->setCheckable(bool(def.checked));
    // Action() made the command disabled, and UpdateUI() never enables one that has a handler but
    // no rule, so it has to happen here.
    if (m_disableUnhandled && !def.enabled)
        a->setEnabled(bool(def.handler));
    e.handler = def.handler;
    e.enabled = def.enabled;
    e.checked = def.checked;
    e.textRule = def.textRule;
    return a;
}

void CCommandTable::Execute(int id)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end() && it->second.handler) {
        // Copied: the handler may re-register or release the commands.
        const CommandDef::Handler handler = it->second.handler;
        handler();
    }
    // Tested after the handler has run, because the handler may have released the table's
    // functions.
    if (m_afterCommand)
        m_afterCommand();
}

void CCommandTable::SetEnabledRule(int id, CommandDef::Rule rule)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->second.enabled = std::move(rule);
}

bool CCommandTable::HasHandler(int id) const
{
    auto it = m_entries.find(id);
    return it != m_entries.end() && bool(it->second.handler);
}

bool CCommandTable::HasEnabledRule(int id) const
{
    auto it = m_entries.find(id);
    return it != m_entries.end() && bool(it->second.enabled);
}

void CCommandTable::UpdateUI() const
{
    for (const auto& [id, e] : m_entries) {
        // A missing handler outweighs the enabled rule, which is then not even asked.
        if (m_disableUnhandled && !e.handler)
            e.action->setEnabled(false);
        else if (e.enabled)
            e.action->setEnabled(e.enabled());
        if (e.checked)
            e.action->setChecked(e.checked());
        if (e.textRule)
            e.action->setText(e.textRule());
    }
}

void CCommandTable::ReleaseBehaviour()
{
    m_afterCommand = nullptr;
    for (auto& [id, e] : m_entries) {
        e.handler = nullptr;
        e.enabled = nullptr;
        e.checked = nullptr;
        e.textRule = nullptr;
    }
}

void CCommandTable::AddToMenu(QMenu* menu, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (id == ID_SEPARATOR)
            menu->addSeparator();
        else
            menu->addAction(Action(id));
    }
}

void CCommandTable::AddToToolbar(QToolBar* toolbar, std::initializer_list<int> ids,
                                 const ControlFactory& control)
{
    for (int id : ids) {
        if (id == ID_SEPARATOR)
            toolbar->addSeparator();
        else if (QWidget* widget = control ? control(id, toolbar) : nullptr)
            toolbar->addWidget(widget);
        else
            toolbar->addAction(Action(id));
    }
}

QIcon CCommandTable::StandardIcon(QStyle::StandardPixmap icon) const
{
    return m_owner->style()->standardIcon(icon);
}

std::vector<std::pair<int, QAction*>> CCommandTable::Actions() const
{
    std::vector<std::pair<int, QAction*>> out;
    out.reserve(m_entries.size());
    // The map yields ascending ids; bare actions without a registration are included.
    for (const auto& [id, e] : m_entries)
        out.emplace_back(id, e.action);
    return out;
}
