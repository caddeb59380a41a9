// The GUI settings file through its model, as the main frame loads and saves it: the file
// read into the "Settings" tree, the frame's options, placement and shortcut list taken from
// it, every key of every node read with each type, the tree saved and read back (the same
// tree), and the typed values stored into a new tree, saved and read back (the same values).
#include "framework/base/GuiSettings.h"
#include "fuzz/FuzzSupport.h"

#include <string>

namespace {

struct FrameValues {
    CZentGUIOptions options;
    FrameWindowPlacement placement;
    std::string shortcuts, panes;

    void Exchange(CZentSettingsNode& root)
    {
        options.DoPropExchange(root.GetSection("ZentGUI"));
        placement.DoPropExchange(root.GetSection("WindowPlacement"));
        CZentSettingsNode& bars = root.GetSection("CommandBars");
        bars.ExchangeString("Shortcuts", shortcuts, "");
        root.GetSection("DockingPane").ExchangeString("Panes", panes, "");
    }
    bool operator==(const FrameValues& o) const
    {
        const FrameWindowPlacement& a = placement;
        const FrameWindowPlacement& b = o.placement;
        return options.m_nTheme == o.options.m_nTheme &&
            options.m_bTextBelowIcons == o.options.m_bTextBelowIcons &&
            options.m_bHideTitleBars == o.options.m_bHideTitleBars &&
            options.m_strTools == o.options.m_strTools && a.length == b.length && a.flags == b.flags &&
            a.showCmd == b.showCmd && a.ptMinPosition_x == b.ptMinPosition_x &&
            a.ptMinPosition_y == b.ptMinPosition_y && a.ptMaxPosition_x == b.ptMaxPosition_x &&
            a.ptMaxPosition_y == b.ptMaxPosition_y && a.rcNormalPosition_x == b.rcNormalPosition_x &&
            a.rcNormalPosition_y == b.rcNormalPosition_y && a.rcNormalPosition_x2 == b.rcNormalPosition_x2 &&
            a.rcNormalPosition_y2 == b.rcNormalPosition_y2 && a.filled == b.filled &&
            a.geometry == b.geometry && shortcuts == o.shortcuts && panes == o.panes;
    }
};

// Reads every key of the node and its children as each type, as pane options do.
void ReadEveryKey(CZentSettingsNode& node, int depth)
{
    for (const auto& [key, value] : node.Keys()) {
        int i = 0;
        bool b = false;
        std::string s;
        node.ExchangeInt(key.c_str(), i, 7);
        node.ExchangeBool(key.c_str(), b, true);
        node.ExchangeString(key.c_str(), s, "");
        // The typed calls take C names: a name with a zero byte is another name to them.
        if (key.find('\0') == std::string::npos)
            FUZZ_CHECK(s == node.GetString(key));
        FUZZ_CHECK(node.HasKey(key) && node.GetString(key, "-") == node.GetString(key, "+"));
        (void)ParseSettingsInt(value, i);
    }
    if (depth < 64)
        for (const auto& child : node.Children())
            ReadEveryKey(*child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = fuzzsupport::ProcessFolder();
    const std::string input = folder + "input.xml";
    const std::string saved = folder + "saved.xml";
    const std::string stored = folder + "stored.xml";
    FUZZ_CHECK(fuzzsupport::WriteBytes(input, data, size));

    CZentSettingsNode root("Settings", true);
    if (!root.LoadFile(input))
        return 0;
    ReadEveryKey(root, 0);
    FrameValues loaded;
    loaded.Exchange(root);
    MakePaneNodeName(loaded.panes, loaded.options.m_nTheme, loaded.placement.flags);

    // The tree saved as read, and read again: the same tree.
    std::string error;
    FUZZ_CHECK(root.SaveFile(saved, &error));
    CZentSettingsNode again("Settings", true);
    FUZZ_CHECK(again.LoadFile(saved, &error));
    FUZZ_CHECK(again.ToXml() == root.ToXml());

    // The values stored as the frame stores them, and read again: the same values.
    CZentSettingsNode out("Settings", false);
    FrameValues toStore = loaded;
    toStore.Exchange(out);
    FUZZ_CHECK(out.SaveFile(stored, &error));
    CZentSettingsNode back("Settings", true);
    FUZZ_CHECK(back.LoadFile(stored, &error));
    FrameValues reread;
    reread.Exchange(back);
    FUZZ_CHECK(reread == loaded);
    return 0;
}
