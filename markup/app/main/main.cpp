#include "markup/app/MarkupMain.h"

int main(int argc, char** argv) { return markup_start::VidarraMarkupMain(argc, argv); }
