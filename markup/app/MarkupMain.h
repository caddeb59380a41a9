#pragma once
// The markup program's start-up, apart from main() so the tests can drive its steps.

#include <memory>

class CVidarraApp;
class CZentMainFrame;

namespace markup_start {

std::unique_ptr<CZentMainFrame> CreateMainFrame();
void InstallFrameSeams(CVidarraApp& app, std::unique_ptr<CZentMainFrame>& frame);
// The program's name for Qt and its product name in the version record.
void SetProgramIdentity();
int VidarraMarkupMain(int argc, char** argv);

}  // namespace markup_start
