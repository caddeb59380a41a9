// projectcheck <project.vkj>: reads a project with the markup program's own loader and prints
// one line per marker: "<name>\t<type>\t<occurrences>". The end-to-end tests read it back.
#include "markup/model/LoaderVKJ.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s <project.vkj>\n", argc > 0 ? argv[0] : "projectcheck");
        return 2;
    }
    RegisterZqxLoader();
    CVidarraApp app;
    CVidarraDoc doc;
    if (!CLoaderVKJ(&doc).Load(argv[1], true, false, false)) {
        std::fprintf(stderr, "projectcheck: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < doc.GetMarkerCount(); ++i) {
        const CMarker* m = doc.GetMarker(i);
        std::printf("%s\t%d\t%zu\n", m->m_name.c_str(), m->GetType(), m->m_startTimes.size());
    }
    return 0;
}
