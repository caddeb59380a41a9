#pragma once
// Message boxes without widgets: code that reports to the user calls ShowMessage,
// the programs install a QMessageBox sink, tests a recording sink with scripted answers.
#include <deque>
#include <string>
#include <vector>

namespace platform {

enum class MsgIcon { None, Information, Warning, Error, Question };
// YesNoAllCancel: Yes, Yes to All, No, No to All and Cancel, for one question of many alike.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, YesNoAllCancel };

// Answers keep the Windows numbers, which some callers store or compare.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
// Ours: Windows boxes have no such buttons.
constexpr int IDYESTOALL = 32;
constexpr int IDNOTOALL = 33;

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual int ShowMessage(const std::string& title, const std::string& text, MsgIcon icon,
                            MsgButtons buttons) = 0;
};

// Not owned. Null restores the default sink (prints to stderr, answers IDOK or IDYES).
void SetMessageSink(MessageSink* sink);
MessageSink* CurrentMessageSink();

int ShowMessage(const std::string& title, const std::string& text, MsgIcon icon = MsgIcon::None,
                MsgButtons buttons = MsgButtons::Ok);

// The program's name, the title of its usual message boxes.
void SetAppTitle(const std::string& title);
const std::string& AppTitle();

// A message box titled with the program's name.
int AppMessage(const std::string& text, MsgIcon icon = MsgIcon::Warning, MsgButtons buttons = MsgButtons::Ok);

// For tests: remembers every box and answers from a script.
class RecordingMessageSink : public MessageSink {
public:
    struct Shown {
        std::string title, text;
        MsgIcon icon;
        MsgButtons buttons;
    };
    std::vector<Shown> shown;
    std::deque<int> answers;  // front first
    int defaultAnswer = IDOK;

    int ShowMessage(const std::string& title, const std::string& text, MsgIcon icon,
                    MsgButtons buttons) override;
};

// Installs a sink for its lifetime and then puts the previous one back.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink* sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink* m_previous;
};

}  // namespace platform
