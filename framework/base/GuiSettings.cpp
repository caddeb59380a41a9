/*
 * Keeps program settings as a tree of named nodes with text values, and turns that tree into XML
 * and back. Owners of settings pass their fields to the Exchange methods, and the node's loading
 * flag decides whether a field is filled from the tree or written into it, so one routine serves
 * both directions. Loading runs from LoadFile through FromXml into the tree and then into the
 * fields; saving runs from the fields through ToXml and SaveFile to an atomic file replacement.
 * FromXml admits just the names and values that can be written again. The remaining functions tell
 * the user about files that could not be read or saved, with a mutex-guarded set of paths to avoid
 * repeating a save warning, and build element names for panes.
 */
#include "framework/base/GuiSettings.h"

#include "framework/base/ZentLog.h"
#include "platform/AtomicFile.h"
#include "platform/MessageSink.h"
#include "platform/PathKinds.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <unistd.h>

// The direction is fixed for the node's life, and GetSection and FromXml hand it on to the
// children they create, so a whole tree flows one way.
CZentSettingsNode::CZentSettingsNode(const std::string& name, bool loading) : m_name(name), m_loading(loading)
{
}

std::string SettingsIntText(int value)
{
    // The longest int, "-2147483648", takes 11 characters, so to_chars cannot run out of room. It
    // writes no terminating zero, which is why the string is built up to res.ptr.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

// Accepts one whole decimal int with blanks around it and leaves value untouched on failure. For
// example " +12" gives 12, while "12x", an empty text and "99999999999" (out of range) are
// refused.
bool ParseSettingsInt(const std::string& text, int& value)
{
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && (*b == ' ' || *b == '\t'))
        ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n'))
        --e;
    // from_chars takes neither leading blanks nor a plus sign, so both are stepped over by hand
    // before the call.
    if (b < e && *b == '+')
        ++b;
    int v = 0;
    auto res = std::from_chars(b, e, v);
    // Stopping before e means something follows the digits, so a partly numeric text counts as a
    // failure instead of giving its leading number.
    if (res.ec != std::errc() || res.ptr != e || b == e)
        return false;
    value = v;
    return true;
}

// Blanks around the text and letter case do not matter, so " TRUE " is true. Any other word, such
// as "yes", returns false and leaves value as it was.
bool ParseSettingsBool(const std::string& text, bool& value)
{
    QString t = QString::fromStdString(text).trimmed().toLower();
    if (t == "1" || t == "true") {
        value = true;
        return true;
    }
    if (t == "0" || t == "false") {
        value = false;
        return true;
    }
    return false;
}

// Tells a missing key from one stored with an empty value, which GetString with its usual default
// cannot do.
bool CZentSettingsNode::HasKey(const std::string& key) const
{
    for (auto& kv : m_keys)
        if (kv.first == key)
            return true;
    return false;
}

std::string CZentSettingsNode::GetString(const std::string& key, const std::string& defaultValue) const
{
    for (auto& kv : m_keys)
        if (kv.first == key)
            return kv.second;
    return defaultValue;
}

// An existing key is overwritten where it stands and a new one goes to the end. This keeps keys
// unique within a node and in a stable order, which is also the order WriteNode puts them in the
// file.
void CZentSettingsNode::SetString(const std::string& key, const std::string& value)
{
    for (auto& kv : m_keys)
        if (kv.first == key) {
            kv.second = value;
            return;
        }
    m_keys.emplace_back(key, value);
}

// When loading, a missing key and a text that is not a whole int both give defaultValue, so value
// is set in every case. When saving, defaultValue plays no part: the key is written even if the
// value equals it.
void CZentSettingsNode::ExchangeInt(const char* key, int& value, int defaultValue)
{
    if (m_loading) {
        int v = defaultValue;
        if (!HasKey(key) || !ParseSettingsInt(GetString(key), v))
            v = defaultValue;
        value = v;
    } else {
        SetString(key, SettingsIntText(value));
    }
}

// Follows the same rules as ExchangeInt. Saving writes "1" or "0", though loading also takes the
// words that ParseSettingsBool knows.
void CZentSettingsNode::ExchangeBool(const char* key, bool& value, bool defaultValue)
{
    if (m_loading) {
        bool v = defaultValue;
        if (!HasKey(key) || !ParseSettingsBool(GetString(key), v))
            v = defaultValue;
        value = v;
    } else {
        SetString(key, value ? "1" : "0");
    }
}

// No text is invalid here, so the default stands in only for a missing key; a key stored as ""
// loads as an empty string.
void CZentSettingsNode::ExchangeString(const char* key, std::string& value, const std::string& defaultValue)
{
    if (m_loading)
        value = HasKey(key) ? GetString(key) : defaultValue;
    else
        SetString(key, value);
}

// Returns the first match or null. FromXml keeps sibling elements of the same name as separate
// children, and the later ones can be reached only through Children().
CZentSettingsNode* CZentSettingsNode::FindChild(const std::string& name) const
{
    for (auto& c : m_children)
        if (c->m_name == name)
            return c.get();
    return nullptr;
}

bool CZentSettingsNode::HasSection(const std::string& name) const { return FindChild(name) != nullptr; }

// The reference survives later additions because the vector holds pointers to nodes, so growing it
// moves the pointers and not the nodes. It ends when FromXml succeeds on this node, since that
// replaces the children. As a missing section is added even while loading, HasSection has to be
// asked before this call to learn what the file held.
CZentSettingsNode& CZentSettingsNode::GetSection(const std::string& name)
{
    if (CZentSettingsNode* c = FindChild(name))
        return *c;
    // A missing section while loading is an empty node; it is kept so the reference stays valid,
    // and it is never written because loading trees are not saved.
    m_children.push_back(std::make_unique<CZentSettingsNode>(name, m_loading));
    return *m_children.back();
}

namespace {

// Code points of UTF-8 text; false for text that is not UTF-8.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& out)
{
    out.clear();
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of bytes that follow, and -1 marks a byte that cannot
        // start a character. With 0xC3 0xA9, 0xC3 means one more byte and leaves the bits 3;
        // adding 0x29 gives (3 << 6) | 0x29 = 0xE9.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // The lead byte itself counts in the remaining size, so equality already means a cut-off
        // character: one byte left with extra 1 is refused. This check keeps text[i + k] below
        // within the string.
        if (extra < 0 || text.size() - i <= size_t(extra))
            return false;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length. A longer form than necessary is refused,
        // such as 0xC0 0x80, which decodes to 0 although two bytes must hold at least 0x80.
        // Surrogates and values above 0x10FFFF are refused too.
        static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return true;
}

// Characters an XML document may hold at all.
bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
        (c >= 0x10000 && c <= 0x10FFFF);
}

// These are the start characters of an XML name except the colon, which would be read as the end
// of a namespace prefix.
bool IsNameStartChar(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
        (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
        (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
        (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
        (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
        (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name the writer can write and the reader read back as it is: an XML name without a prefix.
bool IsWritableName(const std::string& name)
{
    std::vector<char32_t> cps;
    // The empty test comes first, and non-empty text that decodes has at least one code point, so
    // cps[0] exists when it is looked at.
    if (name.empty() || !DecodeUtf8(name, cps) || !IsNameStartChar(cps[0]))
        return false;
    for (char32_t c : cps)
        if (!IsNameChar(c))
            return false;
    return true;
}

// An empty value passes, unlike an empty name. Markup characters such as < and & pass as well,
// because the XML writer escapes them.
bool IsWritableValue(const std::string& value)
{
    std::vector<char32_t> cps;
    if (!DecodeUtf8(value, cps))
        return false;
    for (char32_t c : cps)
        if (!IsXmlChar(c))
            return false;
    return true;
}

// Keys become attributes and child nodes become nested elements. The call recurses once per tree
// level; for trees read by FromXml its depth limit bounds that.
void WriteNode(QXmlStreamWriter& w, const CZentSettingsNode& node)
{
    w.writeStartElement(QString::fromStdString(node.GetName()));
    // Attributes belong to the start tag that is still open, so they must be written before the
    // first child closes it.
    for (auto& kv : node.Keys())
        w.writeAttribute(QString::fromStdString(kv.first), QString::fromStdString(kv.second));
    for (auto& c : node.Children())
        WriteNode(w, *c);
    w.writeEndElement();
}

}  // namespace

std::string CZentSettingsNode::ToXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    WriteNode(w, *this);
    w.writeEndDocument();
    return out.toStdString();
}

// Walks the XML tokens with a stack of the open elements, whose top is the parent of the next
// element. Each failure returns false before this node is changed, with the reason in error if the
// caller gave one.
bool CZentSettingsNode::FromXml(const std::string& xml, std::string* error)
{
    try {
        QXmlStreamReader r(QByteArray::fromStdString(xml));
        // Parse into a fresh tree first so a damaged text leaves this node untouched.
        CZentSettingsNode root(m_name, m_loading);
        // The raw pointers refer to root or to nodes owned by their parents through unique_ptr, so
        // they stay valid while more children are added.
        std::vector<CZentSettingsNode*> stack;
        bool sawRoot = false;
        // Nesting deeper than any file we write is not ours; refuse it rather than recurse.
        constexpr size_t kMaxDepth = 64;
        while (!r.atEnd()) {
            auto tok = r.readNext();
            if (tok == QXmlStreamReader::StartElement) {
                std::string name = r.name().toString().toStdString();
                CZentSettingsNode* node;
                if (stack.empty()) {
                    if (sawRoot || name != m_name) {
                        if (error)
                            *error = "root element is not <" + m_name + ">";
                        return false;
                    }
                    sawRoot = true;
                    node = &root;
                } else {
                    // The stack holds the elements still open, root included, so 64 levels are
                    // accepted and an element at level 65 is refused.
                    if (stack.size() >= kMaxDepth) {
                        if (error)
                            *error = "nodes nested too deeply";
                        return false;
                    }
                    auto& parent = *stack.back();
                    parent.m_children.push_back(std::make_unique<CZentSettingsNode>(name, m_loading));
                    node = parent.m_children.back().get();
                }
                // What the reader lets through but no writer can put back (control characters,
                // broken text in a name) would make the file saved at exit unreadable.
                const auto refuse = [&](const char* what) {
                    if (error)
                        *error = std::string(what) + " at line " + std::to_string(r.lineNumber());
                    return false;
                };
                if (!IsWritableName(name))
                    return refuse("an element name holds characters that a settings file cannot hold");
                for (const auto& a : r.attributes()) {
                    std::string key = a.name().toString().toStdString();
                    std::string value = a.value().toString().toStdString();
                    if (!IsWritableName(key))
                        return refuse("a key name holds characters that a settings file cannot hold");
                    if (!IsWritableValue(value))
                        return refuse("a value holds characters that a settings file cannot hold");
                    node->SetString(key, value);
                }
                stack.push_back(node);
            } else if (tok == QXmlStreamReader::EndElement) {
                // Moves back to the parent. After the root's own end tag the stack is empty, and
                // sawRoot is what then tells a second root from the first.
                if (!stack.empty())
                    stack.pop_back();
            }
        }
        // The loop also ends when the parser meets an error, so this has to be asked before the
        // tree is used. It comes before the sawRoot test so that damaged text reports the parser's
        // reason and not just a missing element.
        if (r.hasError()) {
            if (error)
                *error = r.errorString().toStdString();
            return false;
        }
        if (!sawRoot) {
            if (error)
                *error = "no <" + m_name + "> element";
            return false;
        }
        // Only now does this node change. Its name and direction stay, and both already match the
        // parsed tree, which was built with them.
        m_keys = std::move(root.m_keys);
        m_children = std::move(root.m_children);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

// Two kinds of failure reach error: the reason the file could not be read, or the reason its
// content was refused. In both cases the node keeps its keys and children.
bool CZentSettingsNode::LoadFile(const std::string& path, std::string* error)
{
    // Our files are a few kilobytes; a huge one is not a settings file. A FIFO or a device in
    // its place is refused without waiting on it.
    constexpr size_t kMaxSize = 64 * 1024 * 1024;
    std::string bytes;
    std::string reason;
    if (platform::ReadRegularFile(path, kMaxSize, bytes, &reason) != platform::ReadFileStatus::Ok) {
        if (error)
            *error = reason;
        return false;
    }
    std::string why;
    if (FromXml(bytes, &why))
        return true;
    // The parser's messages may end in a full stop, which would stand oddly before the closing
    // bracket added below.
    while (!why.empty() && why.back() == '.')
        why.pop_back();
    if (error)
        *error = "it is not a settings file (" + why + ")";
    return false;
}

// Reports through openFailed on both paths, so a caller need not set it beforehand. An existing
// file that may not be written counts as an open failure, just like a temporary file that cannot
// be created.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error,
                         bool* openFailed)
{
    // A read-only file stays as it is, as it always has: the rename would replace it anyway.
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
        if (openFailed)
            *openFailed = true;
        if (error)
            *error = "Existing file " + path + " is not writable";
        return false;
    }
    int cause = 0;
    const platform::AtomicFileStatus status =
        platform::WriteFileAtomically(path, bytes, platform::AtomicFile::kDefaultMode, &cause);
    if (openFailed)
        *openFailed = status == platform::AtomicFileStatus::CannotCreate;
    // The system's reason ("No space left on device"), never "Success" for an unknown one.
    if (status != platform::AtomicFileStatus::Ok && error)
        *error = platform::AtomicFileErrorText(status, cause);
    return status == platform::AtomicFileStatus::Ok;
}

namespace {
std::mutex g_noticeMutex;
// Files whose failed save the user has heard of.
std::set<std::string> g_settingsNotSavedTold;

// Returns true only for the call that adds the path. Test and insertion happen under one lock, so
// two threads failing on the same file cannot both be first. Paths are compared as text, so
// callers need to use the same spelling for the same file.
bool FirstNotSavedNotice(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    return g_settingsNotSavedTold.insert(path).second;
}
}  // namespace

void TellSettingsNotSaved(const std::string& path, const std::string& reason)
{
    // Every exit would otherwise fail the same way in silence; once is enough to know it.
    if (!FirstNotSavedNotice(path))
        return;
    // The lock was released when FirstNotSavedNotice returned, so showing the message does not
    // hold up another thread that reports a failed save.
    platform::AppMessage("The settings cannot be saved in the file " + path + ": " + reason +
                             ".\nChanges to the settings and the window layout are not kept when the "
                             "program ends.",
                         platform::MsgIcon::Warning);
}

void ResetSettingsNotSavedNoticeForTesting()
{
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    g_settingsNotSavedTold.clear();
}

// The reason is placed before a full stop, so it should come without one, as the texts made by
// LoadFile's content check do.
void TellSettingsNotRead(const std::string& path, const std::string& reason, bool regularFile)
{
    std::string text = "The settings cannot be read from the file " + path + ": " + reason +
        ".\nThe program starts with the default settings and window layout";
    if (regularFile) {
        text += "; the file is replaced when the program ends.";
    } else {
        // Such a file is never written over: its save at exit fails, which this already says.
        text += ", and changes to them are not kept when the program ends.";
        // Called for its side effect: it marks the path as told, so TellSettingsNotSaved stays
        // silent when the save at exit fails.
        FirstNotSavedNotice(path);
    }
    platform::AppMessage(text, platform::MsgIcon::Warning);
}

void TellUnreadableKeyStoreFiles()
{
    const std::vector<platform::UnreadableValuesFile> files = platform::Registry::TakeUnreadableFiles();
    if (files.empty())
        return;
    // Both can become true for a mixed list. With a single file exactly one is true, which the
    // endings chosen below rely on.
    bool anyRegular = false, anyOther = false;
    for (const platform::UnreadableValuesFile& f : files) {
        ZentLog::Instance().SetContext(__FILE__, __LINE__, 0);
        ZentLog::Instance().Log("The stored settings cannot be read from the file %s: %s", f.path.c_str(),
                                f.reason.c_str());
        (f.regularFile ? anyRegular : anyOther) = true;
    }
    // One message for all of them (a damaged store often has several), short enough to fit on
    // the screen; the log names every one.
    constexpr size_t kNamed = 12;
    std::string text;
    if (files.size() == 1) {
        text = "The stored settings cannot be read from the file " + files[0].path + ": " + files[0].reason + ".\n";
    } else {
        text = "The stored settings cannot be read from these files:\n";
        for (size_t i = 0; i < files.size() && i < kNamed; ++i)
            text += files[i].path + ": " + files[i].reason + ".\n";
        // With 15 files the message lists 12 and adds "and 3 more"; the loop above has already
        // logged all 15.
        if (files.size() > kNamed)
            text += "and " + std::to_string(files.size() - kNamed) + " more, named in the Messages pane.\n";
    }
    text += "The program uses their default values";
    // The endings are joined so that each combination reads as one sentence. One regular file
    // gives ", and the file is replaced ..."; a mixed list gives "; the files are replaced ..."
    // followed by ", except those that are not regular files ...".
    if (anyRegular)
        text += files.size() == 1 ? ", and the file is replaced when they are next saved"
                                  : "; the files are replaced when their settings are next saved";
    if (anyOther)
        text += files.size() == 1 ? "; the file is left as it is, so changes to them are not kept"
                                  : anyRegular ? ", except those that are not regular files: these are left as they "
                                                 "are, so changes to their settings are not kept"
                                               : "; the files are left as they are, so changes to them are not kept";
    text += ".";
    platform::AppMessage(text, platform::MsgIcon::Warning);
}

// Logs each file and then shows one message that names them all; unlike the message for unreadable
// files, this list is not shortened.
void TellUnwritableKeyStoreFiles()
{
    const std::vector<platform::UnwritableKeyFile> files = platform::Registry::TakeUnwritableFiles();
    if (files.empty())
        return;
    for (const platform::UnwritableKeyFile& f : files) {
        ZentLog::Instance().SetContext(__FILE__, __LINE__, 0);
        ZentLog::Instance().Log("The stored settings cannot be saved: the file %s cannot be used: %s", f.path.c_str(),
                                f.reason.c_str());
    }
    std::string text;
    if (files.size() == 1) {
        text = "The stored settings cannot be saved: the file " + files[0].path + " cannot be used: " +
            files[0].reason + ".\n";
    } else {
        text = "The stored settings cannot be saved: these files cannot be used:\n";
        for (const platform::UnwritableKeyFile& f : files)
            text += f.path + ": " + f.reason + ".\n";
    }
    text += "Changes to these settings are not kept.";
    platform::AppMessage(text, platform::MsgIcon::Warning);
}

bool CZentSettingsNode::SaveFile(const std::string& path, std::string* error) const
{
    // Building the XML can throw, for example when memory runs out. Catching it here gives callers
    // one way to learn of a failed save, and the file is not touched before the text is complete.
    try {
        return WriteFileAtomically(path, ToXml(), error);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

// The key names are the file format: renaming one makes values in existing files load as defaults.
// These defaults apply to a key missing on load and are separate from the member initialisers, so
// m_nTheme is 2 in a new object but 6 after loading an empty node.
void CZentGUIOptions::DoPropExchange(CZentSettingsNode& node)
{
    node.ExchangeInt("ZentGUITheme", m_nTheme, 6);
    node.ExchangeBool("TextBelowToolbarIcons", m_bTextBelowIcons, false);
    node.ExchangeBool("HideTitleBars", m_bHideTitleBars, false);
    node.ExchangeString("Tools", m_strTools, "");
}

// The length field is not exchanged and keeps its own value. An empty node leaves filled false, so
// IsFilled tells a record that was never saved from one whose positions are really 0.
void FrameWindowPlacement::DoPropExchange(CZentSettingsNode& node)
{
    node.ExchangeInt("ZentWindowPos_flags", flags, 0);
    node.ExchangeInt("ZentWindowPos_showCmd", showCmd, 1);
    node.ExchangeInt("ZentWindowPos_ptMinPosition_x", ptMinPosition_x, 0);
    node.ExchangeInt("ZentWindowPos_ptMinPosition_y", ptMinPosition_y, 0);
    node.ExchangeInt("ZentWindowPos_ptMaxPosition_x", ptMaxPosition_x, 0);
    node.ExchangeInt("ZentWindowPos_ptMaxPosition_y", ptMaxPosition_y, 0);
    node.ExchangeInt("ZentWindowPos_rcNormalPosition_x", rcNormalPosition_x, 0);
    node.ExchangeInt("ZentWindowPos_rcNormalPosition_y", rcNormalPosition_y, 0);
    node.ExchangeInt("ZentWindowPos_rcNormalPosition_x2", rcNormalPosition_x2, 0);
    node.ExchangeInt("ZentWindowPos_rcNormalPosition_y2", rcNormalPosition_y2, 0);
    node.ExchangeBool("ZentWindowPos_filled", filled, false);
    node.ExchangeString("ZentWindowPos_geometry", geometry, "");
}

// With title "2 Ch", kind 1 and docking id -3 the joined text is "2 Ch_1_-3", and the result is
// "N2_Ch_1__3". Titles such as "A B" and "A-B" both become "A_B", so kind and id are what tell
// such panes apart. The name has to come out the same in every run, or a pane no longer finds its
// saved node.
std::string MakePaneNodeName(const std::string& title, int kind, int dockingId)
{
    std::string name = title + "_" + SettingsIntText(kind) + "_" + SettingsIntText(dockingId);
    static const char kReplaced[] = " -*/!,.?=()[]{}:;";
    std::string out;
    // One extra byte leaves room for the "N" that may be put in front; no other step makes the
    // text longer.
    out.reserve(name.size() + 1);
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // strchr also finds the terminating zero of its list, so a zero byte is kept out of this
        // test; the last branch turns it into "_" all the same.
        if (c != 0 && std::strchr(kReplaced, c)) {
            out += '_';
        } else if (c >= 0x80) {
            // Not every non-ASCII character may stand in a name; one "_" per character.
            if ((c & 0xC0) != 0x80)
                out += '_';
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            out += char(c);
        } else {
            // Anything else (quotes, <, &, control characters, ...) cannot stand in a name.
            out += '_';
        }
    }
    // A digit may stand inside an XML name but not begin it. After this the first character is a
    // letter or "_", so the result passes IsWritableName.
    if (!out.empty() && out[0] >= '0' && out[0] <= '9')
        out.insert(out.begin(), 'N');
    // A name may not begin with "-" or "." either; both were replaced above.
    return out;
}
