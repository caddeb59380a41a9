// projectcheck [--details] <project.vkj>: reads a project with the markup program's own loader
// and prints one line per marker: "<name>\t<type>\t<occurrences>". With --details each line
// goes on with "\t<sound>\t<level 1>\t<start times, comma-separated ticks>\t<comment>" (the
// comment's tabs and line ends as blanks). The end-to-end tests read it back.
#include "markup/model/LoaderVKJ.h"
#include "markup/model/LoaderZQX.h"
#include "markup/model/Marker.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    const bool details = argc == 3 && std::strcmp(argv[1], "--details") == 0;
    if (argc != (details ? 3 : 2) || argv[argc - 1][0] == '-') {
        std::fprintf(stderr, "usage: %s [--details] <project.vkj>\n", argc > 0 ? argv[0] : "projectcheck");
        return 2;
    }
    const char* path = argv[argc - 1];
    RegisterZqxLoader();
    CVidarraApp app;
    CVidarraDoc doc;
    if (!CLoaderVKJ(&doc).Load(path, true, false, false)) {
        std::fprintf(stderr, "projectcheck: cannot read %s\n", path);
        return 1;
    }
    for (int i = 0; i < doc.GetMarkerCount(); ++i) {
        const CMarker* m = doc.GetMarker(i);
        std::printf("%s\t%d\t%zu", m->m_name.c_str(), m->GetType(), m->m_startTimes.size());
        if (details) {
            std::string times;
            for (const int64_t t : m->m_startTimes)
                times += (times.empty() ? "" : ",") + std::to_string(t);
            std::string comment = m->m_comment;
            std::replace_if(
                comment.begin(), comment.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
                ' ');
            std::printf("\t%d\t%d\t%s\t%s", m->m_sound, m->GetLevel1(), times.c_str(), comment.c_str());
        }
        std::printf("\n");
    }
    return 0;
}
