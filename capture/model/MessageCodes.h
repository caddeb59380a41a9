#pragma once
// The capture program's message codes with their texts: "C" and three digits, C1xx events and
// C9xx errors the user has to correct. Log calls, boxes and tests all read this one table.
#include <cstdio>
#include <string>

struct CaptureMessageCode {
    const char* code;
    const char* logText;  // the log store's format; "" for codes shown in boxes only
    const char* captureLogText;  // the capture log's format when it differs (C102), else null
    const char* boxText;  // the box text, null when there is none
    const char* boxText2;  // a second box text where the code has two, else null
    bool logStoreOnly;  // reaches the log store but never the capture log
};

// The entry of a code such as "C141"; null for an unknown code.
const CaptureMessageCode* FindCaptureMessageCode(const std::string& code);

// Every entry, in code order; the end is marked by a null code.
const CaptureMessageCode* CaptureMessageCodes();

// C159 for a take that ended because its file could not be written for another reason than a
// full disk (a file-size limit, an I/O error): the file and the system's reason are told instead
// of low disk space. Log: file, reason, delayed and dropped frames; box: file, reason.
extern const char* const kC159WriteFailedLogText;
extern const char* const kC159WriteFailedBoxText;
// Said after either C159 when the take's video could not be made whole after the failed write:
// the file and the reason; it is left as it is, and opens as a recovered take.
extern const char* const kC159CutText;

// Title of the capture program's boxes.
inline constexpr const char* kCaptureBoxTitle = "Vidarra Capture";

// Source tags of the modules that raise coded messages (as the capture log has always named them).
inline constexpr const char* kTagMainFrm = ".\\MainFrm.cpp";
inline constexpr const char* kTagVidarraGraph = ".\\VidarraGraph.cpp";
inline constexpr const char* kTagVideoView = ".\\VideoView.cpp";

// A code's text with its printf arguments filled in; "" when the format cannot be filled.
template <typename... Args> std::string FormatCaptureText(const char* format, Args... args)
{
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<size_t>(n));
    return text;
}
