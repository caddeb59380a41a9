#pragma once
// Raising a coded message of the capture program: the context (module tag, line, level 0) is set
// in the log store, the coded entry added there, and the same code and text written to the
// capture log. The store-only form is for C160, C161, the filter's C162 and C899.
#include "capture/model/CaptureLog.h"
#include "capture/model/MessageCodes.h"

void LogCaptureCode(const char* tag, int line, const char* code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void LogStoreOnlyCode(const char* tag, int line, const char* code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// C102 with its two spellings ("Date changed" in the store, "Date Changed" in the capture log).
void LogDateChanged(const char* tag, int line, const std::string& dateText);

// The filter's low-space report (without a file name).
inline constexpr const char* kC162FilterText = "Can not start recording due to low disk space.";
