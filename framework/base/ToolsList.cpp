/*
 * Stores a list of tools as one text and reads it back, in the form "1 :
 * (title,arguments,command,directory) ". Nothing is escaped, so fields need to be free of the
 * characters HasToolSeparator looks for, or they can split in the wrong place. ExpandToolArguments
 * is separate and fills placeholders in an argument text.
 */
#include "framework/base/ToolsList.h"

#include <cstdlib>

bool HasToolSeparator(const std::string& text) { return text.find_first_of("(,)") != std::string::npos; }

std::string FormatTools(const CToolsList& tools)
{
    std::string text = std::to_string(tools.size()) + " : ";
    for (const CToolRec& t : tools)
        text += "(" + t.m_strTitle + "," + t.m_strArguments + "," + t.m_strCommand + "," + t.m_strDirectory +
            ") ";
    return text;
}

namespace {

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Reads one "(title,arguments,command,directory)" item; false when it ends too early.
bool ParseItem(const std::string& item, CToolRec& tool)
{
    size_t pos = item.find('(');
    if (pos == std::string::npos)
        return false;
    ++pos;
    std::string fields[4];
    const char ends[4] = {',', ',', ',', ')'};
    for (int f = 0; f < 4; ++f) {
        const size_t end = item.find(ends[f], pos);
        if (end == std::string::npos)
            return false;
        fields[f] = item.substr(pos, end - pos);
        pos = end + 1;
    }
    // The text holds the arguments before the command, so the command is field 2.
    tool = CToolRec(fields[0], fields[2]);
    tool.m_strArguments = fields[1];
    tool.m_strDirectory = fields[3];
    return true;
}

}  // namespace

bool ParseTools(const std::string& text, CToolsList& tools)
{
    tools.clear();
    const size_t colon = text.find(':');
    // FormatTools puts a blank before the colon, so the colon is at index 2 or later; "0 : "
    // leaves "0" as the count.
    if (colon == std::string::npos || colon < 2)
        return false;
    const long count = std::strtol(text.substr(0, colon - 1).c_str(), nullptr, 10);
    std::string rest = text.substr(colon + 1);
    // The count is an upper limit: a missing or broken item ends the loop, and the items read so
    // far are kept with a true result.
    for (long i = 0; i < count; ++i) {
        const size_t close = rest.find(')');
        if (close == std::string::npos)
            break;
        const std::string item = Trim(rest.substr(0, close + 1));
        rest = rest.substr(close + 1);
        CToolRec tool;
        if (!ParseItem(item, tool))
            break;
        tools.push_back(tool);
    }
    return true;
}

bool ToolsTextIsEmpty(const std::string& text)
{
    if (text.empty())
        return true;
    CToolsList tools;
    // Text that cannot be parsed counts as not empty.
    return ParseTools(text, tools) && tools.empty();
}

// Works in one pass, so a %1 inside an inserted value is not expanded again. With values a and b,
// "%1 50%% %2 %z" gives "a 50% b %z"; a lone % at the end stays.
std::string ExpandToolArguments(const std::string& arguments, const std::string& value1,
                                const std::string& value2)
{
    std::string out;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const char c = arguments[i];
        if (c != '%' || i + 1 >= arguments.size()) {
            out += c;
            continue;
        }
        const char next = arguments[i + 1];
        if (next == '%')
            out += '%';
        else if (next == '1')
            out += value1;
        else if (next == '2')
            out += value2;
        else {
            out += c;
            out += next;
        }
        ++i;
    }
    return out;
}
