/*
 * Keeps one process-wide pointer to the current dialog provider, and Dialogs() hands callers
 * whatever it points at or, when it is null, a built-in provider whose every answer is a cancel.
 * SetDialogProvider and ScopedDialogProvider both write that pointer, so they affect every later
 * Dialogs() call. The scripted provider logs each request before taking its next queued answer.
 * ParseDialogFilter is independent of this state.
 */
#include "platform/DialogProvider.h"

namespace platform {
namespace {

DialogProvider g_defaultProvider;
DialogProvider* g_provider = nullptr;

// Both an empty queue and a queued nullopt come out as a cancel. With "a" and nullopt queued, the
// calls yield "a", cancel, and then cancel for good.
template <typename T> std::optional<T> TakeFront(std::deque<std::optional<T>>& queue)
{
    if (queue.empty())
        return std::nullopt;
    // Copied before the pop, since front() refers to the element that pop_front destroys.
    std::optional<T> answer = queue.front();
    queue.pop_front();
    return answer;
}

}  // namespace

std::optional<std::string> DialogProvider::OpenFileName(const std::string&, const std::string&,
                                                        const std::string&, const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> DialogProvider::SaveFileName(const std::string&, const std::string&,
                                                        const std::string&, const std::string&,
                                                        const std::string&)
{
    return std::nullopt;
}

std::optional<std::string> DialogProvider::ChooseFolder(const std::string&, const std::string&)
{
    return std::nullopt;
}

std::optional<uint32_t> DialogProvider::ChooseColor(uint32_t) { return std::nullopt; }

void SetDialogProvider(DialogProvider* provider) { g_provider = provider; }

DialogProvider& Dialogs() { return g_provider ? *g_provider : g_defaultProvider; }

std::optional<std::string> ScriptedDialogProvider::OpenFileName(const std::string& title,
                                                                const std::string& startFolder,
                                                                const std::string& filter,
                                                                const std::string& fileName)
{
    // The braces fill Call in member order, where the name precedes the filter, unlike this
    // method's parameters.
    calls.push_back({"open", title, startFolder, fileName, filter, 0, ""});
    return TakeFront(fileAnswers);
}

std::optional<std::string> ScriptedDialogProvider::SaveFileName(const std::string& title,
                                                                const std::string& startFolder,
                                                                const std::string& defaultName,
                                                                const std::string& filter,
                                                                const std::string& defaultExtension)
{
    calls.push_back({"save", title, startFolder, defaultName, filter, 0, defaultExtension});
    return TakeFront(fileAnswers);
}

std::optional<std::string> ScriptedDialogProvider::ChooseFolder(const std::string& title,
                                                                const std::string& startFolder)
{
    calls.push_back({"folder", title, startFolder, "", "", 0, ""});
    return TakeFront(folderAnswers);
}

std::optional<uint32_t> ScriptedDialogProvider::ChooseColor(uint32_t initialColorRef)
{
    calls.push_back({"color", "", "", "", "", initialColorRef, ""});
    return TakeFront(colorAnswers);
}

// The saved pointer may be null, which restores the default provider. Nested scopes must end in
// reverse order, or an older pointer is put back too early.
ScopedDialogProvider::ScopedDialogProvider(DialogProvider* provider) : m_previous(g_provider)
{
    g_provider = provider;
}

ScopedDialogProvider::~ScopedDialogProvider() { g_provider = m_previous; }

// Names and pattern lists alternate between the bars: "Images|*.png; *.jpg||" gives one pair,
// "Images" with "*.png" and "*.jpg".
std::vector<std::pair<std::string, std::vector<std::string>>> ParseDialogFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : filter) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Keeps a last part that has no closing bar.
    if (!current.empty())
        parts.push_back(current);

    std::vector<std::pair<std::string, std::vector<std::string>>> result;
    // Needs a full pair, so a trailing name without patterns is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;  // the closing "||"
        std::vector<std::string> patterns;
        std::string pattern;
        // The added semicolon flushes the last pattern through the same branch as the others.
        for (char c : parts[i + 1] + ";") {
            if (c == ';') {
                if (!pattern.empty())
                    patterns.push_back(pattern);
                pattern.clear();
            } else if (c != ' ') {
                pattern += c;
            }
        }
        result.emplace_back(parts[i], patterns);
    }
    return result;
}

}  // namespace platform
