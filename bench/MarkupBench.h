#pragma once
// What the markup pane benchmarks share: a frame stand-in that hands every broadcast to the one
// view under measurement, and a new document whose working folder is a fresh temporary one.

#include "framework/widgets/ZentPane.h"
#include "markup/model/UpdateHints.h"
#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace markupbench {

// Hands every broadcast to the one view, as the main frame does.
class BenchFrame : public IMarkupFrame {
public:
    CZentView* view = nullptr;
    void BroadcastToPanes(int hint, void*, intptr_t extra) override
    {
        if (view)
            view->OnUpdate(nullptr, hint, extra);
    }
};

// A new folder "vidarra-bench-<what>-XXXXXX" below $TMPDIR (or /tmp); aborts when it cannot be made.
inline std::string MakeBenchFolder(const char* what)
{
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vidarra-bench-" + what + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

// A new document in a fresh working folder (its undo steps land there). The owner fills it and
// then installs the frame; the frame, the application and the folder go at the end.
struct BenchProject {
    // configure runs on the application before its document is made.
    explicit BenchProject(const char* what, const std::function<void(CVidarraApp&)>& configure = {})
        : folder(MakeBenchFolder(what)),
          oldCwd(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
        app = std::make_unique<CVidarraApp>();
        if (configure)
            configure(*app);
        doc = app->OnFileNew();
    }
    ~BenchProject()
    {
        SetMarkupFrame(nullptr);
        app.reset();
        std::filesystem::current_path(oldCwd);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    BenchProject(const BenchProject&) = delete;
    BenchProject& operator=(const BenchProject&) = delete;

    std::string folder;
    std::filesystem::path oldCwd;
    std::unique_ptr<CVidarraApp> app;
    CVidarraDoc* doc = nullptr;
    BenchFrame frame;
};

}  // namespace markupbench
