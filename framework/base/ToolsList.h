#pragma once
// The user tools of the Run menu and their text form in the GUI settings file:
// "%d : " with the count, then "(title,arguments,command,directory) " for each tool.
#include <string>
#include <vector>

struct CToolRec {
    CToolRec() = default;
    CToolRec(const std::string& title, const std::string& command) : m_strTitle(title), m_strCommand(command)
    {
    }

    int m_nIconId = 0;  // 0: no icon
    std::string m_strTitle;
    std::string m_strArguments;
    std::string m_strCommand;
    std::string m_strDirectory;  // kept, edited and shown; starting a tool does not use it

    bool operator==(const CToolRec&) const = default;
};

using CToolsList = std::vector<CToolRec>;

// The characters that separate the text form; no field may hold them.
bool HasToolSeparator(const std::string& text);

std::string FormatTools(const CToolsList& tools);
// Replaces tools by the tools of the text; false when the text has no ":" early enough. The
// count is an upper bound: at a record that ends before its four fields reading stops, and
// the tools read so far are kept.
bool ParseTools(const std::string& text, CToolsList& tools);
// Whether a stored tools text means "no tools" (empty, or a readable list without entries).
bool ToolsTextIsEmpty(const std::string& text);

// The arguments with "%%" as "%", "%1" and "%2" as the two values; "%" before any other
// character and at the very end stays as it is.
std::string ExpandToolArguments(const std::string& arguments, const std::string& value1,
                                const std::string& value2);
