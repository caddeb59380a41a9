// Reverza: takes no arguments and asks nothing.
#include "platform/FileSizeSignal.h"
#include "restorer/Restorer.h"

#include <iostream>

int main()
{
    platform::IgnoreFileSizeSignal();
    return restorer::RestoreCaptureFiles(restorer::DefaultRestorerPaths(), std::cout, std::cerr);
}
