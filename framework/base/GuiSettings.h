#pragma once
// The GUI settings file: a tree of named nodes with typed keys, read from and written to
// XML text or a file. No widget code here, so the format is tested headless.
#include <map>
#include <memory>
#include <string>
#include <vector>

// Writes the bytes through the platform's atomic file replacement, so a failed write never
// destroys the previous file; false with the reason on failure (openFailed: no temporary file
// could be made).
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                                       std::string* error = nullptr, bool* openFailed = nullptr);

// A settings or layout file of the program could not be saved (a read-only program folder, a
// name that is no regular file): the first time for that file in the program's life the user is
// told, naming the file and the reason; callers log every failure themselves.
void TellSettingsNotSaved(const std::string& path, const std::string& reason);
// For tests: the next failure is told again.
void ResetSettingsNotSavedNoticeForTesting();

// The program's own settings file exists but cannot be read at start (not a regular file, too
// large, not a settings file): the user is told, naming the file and the reason, that the
// program starts with its defaults. A regular file is replaced at exit; any other kind is
// left alone, and its failed save at exit is then not told a second time.
void TellSettingsNotRead(const std::string& path, const std::string& reason, bool regularFile);

// Values files of the key store that the program met and could not read whole, told in one
// message; each file once in the program's life.
void TellUnreadableKeyStoreFiles();
// Files of the key store that stopped a key's settings being saved (a folder at its lock
// file's name, a values file a full or read-only disk would not take), told in one message with
// the system's reason; each file once in the program's life.
void TellUnwritableKeyStoreFiles();

class QWidget;

// One node of the settings tree. A node is either loading (values flow from the node to the
// caller, missing keys give the caller's default) or saving (values flow into the node).
class CZentSettingsNode {
public:
    CZentSettingsNode(const std::string& name, bool loading);
    CZentSettingsNode(const CZentSettingsNode&) = delete;
    CZentSettingsNode& operator=(const CZentSettingsNode&) = delete;

    const std::string& GetName() const { return m_name; }
    bool IsLoading() const { return m_loading; }
    bool IsStoring() const { return !m_loading; }

    // Exchange one key in the node's direction.
    void ExchangeInt(const char* key, int& value, int defaultValue);
    void ExchangeBool(const char* key, bool& value, bool defaultValue);
    void ExchangeString(const char* key, std::string& value, const std::string& defaultValue);

    // Raw access.
    bool HasKey(const std::string& key) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetString(const std::string& key, const std::string& value);

    // The child of that name: created when saving; when loading an existing child, or an
    // empty loading node (every key then takes its default) when there is none.
    CZentSettingsNode& GetSection(const std::string& name);
    bool HasSection(const std::string& name) const;
    // Child nodes in the order they were added or read.
    const std::vector<std::unique_ptr<CZentSettingsNode>>& Children() const { return m_children; }
    const std::vector<std::pair<std::string, std::string>>& Keys() const { return m_keys; }

    // XML text of this node and its children (UTF-8, formatted, LF line ends).
    std::string ToXml() const;
    // Replaces this node's keys and children by those of the XML text, whose root element must
    // carry this node's name. False (with a reason) when the text is not such a document.
    [[nodiscard]] bool FromXml(const std::string& xml, std::string* error = nullptr);

    // File forms. Saving goes through a temporary file and a rename, so a failed or
    // interrupted save leaves the previous file whole.
    [[nodiscard]] bool LoadFile(const std::string& path, std::string* error = nullptr);
    [[nodiscard]] bool SaveFile(const std::string& path, std::string* error = nullptr) const;

private:
    CZentSettingsNode* FindChild(const std::string& name) const;

    std::string m_name;
    bool m_loading;
    std::vector<std::pair<std::string, std::string>> m_keys;
    std::vector<std::unique_ptr<CZentSettingsNode>> m_children;
};

// Integer and bool texts of the settings file (C locale; "1"/"0", "true"/"false" accepted).
std::string SettingsIntText(int value);
[[nodiscard]] bool ParseSettingsInt(const std::string& text, int& value);
[[nodiscard]] bool ParseSettingsBool(const std::string& text, bool& value);

// The GUI options of the frame (node "ZentGUI").
class CZentGUIOptions {
public:
    int m_nTheme = 2;
    bool m_bTextBelowIcons = false;
    bool m_bHideTitleBars = false;
    std::string m_strTools;

    void DoPropExchange(CZentSettingsNode& node);
};

// The frame's saved window placement, with the fields of the Windows record (length 44).
struct FrameWindowPlacement {
    int length = 44;
    int flags = 0;
    int showCmd = 5;
    int ptMinPosition_x = 0, ptMinPosition_y = 0;
    int ptMaxPosition_x = 0, ptMaxPosition_y = 0;
    int rcNormalPosition_x = 0, rcNormalPosition_y = 0;
    int rcNormalPosition_x2 = 0, rcNormalPosition_y2 = 0;
    // Set once the record holds a real placement; a window may well be maximised at (0, 0), so
    // the positions cannot tell.
    bool filled = false;
    // The window's own saved geometry (base64 of QWidget::saveGeometry); "" when not known.
    std::string geometry;

    // Node "WindowPlacement", both directions.
    void DoPropExchange(CZentSettingsNode& node);
    bool IsFilled() const { return filled; }

    // Stores the window's normal rectangle and state; anything but maximised (3) is kept as
    // normal (1). False when there is no window.
    bool ReadFrom(QWidget* window);
    // Applies the record to the window (its saved geometry, else the normal rectangle clamped
    // to the available screens). False when the record was never filled or there is no window.
    bool ApplyTo(QWidget* window) const;
};

// Name of a pane's options node: "%s_%d_%d" from title, kind and docking id, with the
// characters that may not stand in an element name replaced by "_", and "N" in front of a
// leading digit.
std::string MakePaneNodeName(const std::string& title, int kind, int dockingId);

// Messages of the layout commands.
inline constexpr const char* kMsgLayoutMissing = "Saved layout does not exist!";
inline constexpr const char* kMsgLayoutUnloadable = "Unable to load the requested layout!";
inline constexpr const char* kLayoutFileFilter = "XML Layout Files (*.xml)|*.xml|All Files (*.*)|*.*||";
