/*
 * Routes message boxes to a process-wide sink pointer and falls back to a stderr printer while
 * that pointer is null. AppMessage adds the stored title and goes through the free ShowMessage,
 * which picks the sink at the moment of the call. The pointer and the title are shared without a
 * lock.
 */
#include "platform/MessageSink.h"

#include <cstdio>

namespace platform {
namespace {

class StderrMessageSink : public MessageSink {
public:
    int ShowMessage(const std::string& title, const std::string& text, MsgIcon, MsgButtons buttons) override
    {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        return (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ||
                buttons == MsgButtons::YesNoAllCancel)
            ? IDYES
            : IDOK;
    }
};

StderrMessageSink g_defaultSink;
MessageSink* g_sink = nullptr;

std::string& TitleStorage()
{
    // Built on first use, so the title works even during another file's static initialisation.
    static std::string title = "Vidarra";
    return title;
}

}  // namespace

void SetMessageSink(MessageSink* sink) { g_sink = sink; }

MessageSink* CurrentMessageSink() { return g_sink; }

int ShowMessage(const std::string& title, const std::string& text, MsgIcon icon, MsgButtons buttons)
{
    MessageSink* sink = g_sink ? g_sink : &g_defaultSink;
    return sink->ShowMessage(title, text, icon, buttons);
}

void SetAppTitle(const std::string& title) { TitleStorage() = title; }

const std::string& AppTitle() { return TitleStorage(); }

int AppMessage(const std::string& text, MsgIcon icon, MsgButtons buttons)
{
    return ShowMessage(AppTitle(), text, icon, buttons);
}

int RecordingMessageSink::ShowMessage(const std::string& title, const std::string& text, MsgIcon icon,
                                      MsgButtons buttons)
{
    shown.push_back({title, text, icon, buttons});
    // With answers {IDNO} the first box returns IDNO and later ones defaultAnswer.
    if (!answers.empty()) {
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return defaultAnswer;
}

// The old pointer is saved before it is overwritten; nested scopes must therefore end in reverse
// order.
ScopedMessageSink::ScopedMessageSink(MessageSink* sink) : m_previous(g_sink) { g_sink = sink; }

ScopedMessageSink::~ScopedMessageSink() { g_sink = m_previous; }

}  // namespace platform
