/*
 * Sends one coded message to the log store and the capture log, or to the store alone. The context
 * is set first, because the level given to the new entry is read back from it.
 */
#include "capture/model/CodedMessages.h"

#include "framework/base/ZentLog.h"

void LogCaptureCode(const char* tag, int line, const char* code, const char* format, ...)
{
    ZentLog& store = ZentLog::Instance();
    store.SetContext(tag, line, 0);
    va_list args;
    va_start(args, format);
    if (store.IsEnabled()) {
        va_list copy;
        // Formatting uses up a va_list, so the store works on a copy and the original is still
        // whole for WriteLine below.
        va_copy(copy, args);
        store.AddCodedMessage(store.GetContextLevel(), code, format, copy);
        va_end(copy);
    }
    CCaptureLog::Instance().WriteLine(code, format, args);
    va_end(args);
}

void LogStoreOnlyCode(const char* tag, int line, const char* code, const char* format, ...)
{
    ZentLog& store = ZentLog::Instance();
    store.SetContext(tag, line, 0);
    if (!store.IsEnabled())
        return;
    va_list args;
    va_start(args, format);
    store.AddCodedMessage(store.GetContextLevel(), code, format, args);
    va_end(args);
}

void LogDateChanged(const char* tag, int line, const std::string& dateText)
{
    const CaptureMessageCode* c = FindCaptureMessageCode("C102");
    ZentLog& store = ZentLog::Instance();
    store.SetContext(tag, line, 0);
    store.LogCode(c->code, c->logText, dateText.c_str());
    PrintCaptureMessage(CCaptureLog::Instance(), c->code, c->captureLogText, dateText.c_str());
}
