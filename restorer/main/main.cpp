// Reverza: takes no arguments and asks nothing.
#include "restorer/Restorer.h"

#include <iostream>

int main() { return restorer::RestoreCaptureFiles(restorer::DefaultRestorerPaths(), std::cout, std::cerr); }
