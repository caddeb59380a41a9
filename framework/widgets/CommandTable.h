#pragma once
// One main frame's commands. Each command registers once, in the file of its feature: its id,
// text, icon, shortcut, handler, enabled rule and checked rule. Menus and toolbars are built
// from lists of ids, and the frame's update-command-UI runs the rules.
#include <QAction>
#include <QIcon>
#include <QString>
#include <QStyle>

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

class QMenu;
class QToolBar;
class QWidget;

// Stands for a separator in the id lists of menus and toolbars.
inline constexpr int ID_SEPARATOR = 0;

struct CommandDef {
    using Handler = std::function<void()>;
    using Rule = std::function<bool()>;

    int id = 0;
    // Menu text; '&' marks the mnemonic.
    const char* text = "";
    QIcon icon;
    // Portable key text ("Ctrl+O"); none when null.
    const char* shortcut = nullptr;
    Handler handler;
    // None: always enabled.
    Rule enabled;
    // None: the command has no check mark.
    Rule checked;
    // Toolbar text when shorter than the menu text.
    const char* buttonText = nullptr;
    const char* statusTip = nullptr;
    // A menu text that follows the state (Undo names what it undoes).
    std::function<QString()> textRule;
};

class CCommandTable {
public:
    // The actions are children of the owner, which takes their shortcuts.
    explicit CCommandTable(QWidget* owner);
    CCommandTable(const CCommandTable&) = delete;
    CCommandTable& operator=(const CCommandTable&) = delete;

    QAction* Register(const CommandDef& def);
    // The action of an id; one without a registration is made bare on first use.
    QAction* Action(int id);
    // Null when the id has no action.
    QAction* Find(int id) const;
    // Runs the command's handler, then the after-command step (also for ids without handler).
    void Execute(int id);
    void SetAfterCommand(std::function<void()> step) { m_afterCommand = std::move(step); }
    // Replaces only the enabled rule of a registered command (a frame adding its rule to the
    // base's commands).
    void SetEnabledRule(int id, CommandDef::Rule rule);
    bool HasHandler(int id) const;
    bool HasEnabledRule(int id) const;
    // With it set, a command without a handler is shown disabled: a menu item whose feature is
    // not there yet must not be enabled and silent.
    void SetDisableUnhandled(bool on) { m_disableUnhandled = on; }
    // Enabled states, check marks and changing texts from the rules.
    void UpdateUI() const;
    // Handlers and rules capture their frame: a frame drops them while it is destroyed.
    void ReleaseBehaviour();

    // Adds the commands of the ids to a menu or toolbar, ID_SEPARATOR as separators. A toolbar
    // takes the control the factory makes for an id (a combo) in place of its action.
    void AddToMenu(QMenu* menu, std::initializer_list<int> ids);
    using ControlFactory = std::function<QWidget*(int id, QWidget* parent)>;
    void AddToToolbar(QToolBar* toolbar, std::initializer_list<int> ids, const ControlFactory& control = {});

    QIcon StandardIcon(QStyle::StandardPixmap icon) const;
    // Every action by id.
    std::vector<std::pair<int, QAction*>> Actions() const;

private:
    struct Entry {
        QAction* action = nullptr;
        CommandDef::Handler handler;
        CommandDef::Rule enabled;
        CommandDef::Rule checked;
        std::function<QString()> textRule;
    };

    QWidget* m_owner;
    std::map<int, Entry> m_entries;
    std::function<void()> m_afterCommand;
    bool m_disableUnhandled = false;
};
