/*
 * Calls IgnoreFileSizeSignal before start-up, then returns VidarraMarkupMain's result as exit
 * code.
 */
#include "markup/app/MarkupMain.h"
#include "platform/FileSizeSignal.h"

int main(int argc, char** argv)
{
    platform::IgnoreFileSizeSignal();
    return markup_start::VidarraMarkupMain(argc, argv);
}
