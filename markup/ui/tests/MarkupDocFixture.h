#pragma once
// A new document of an application kept away from the user's settings, with a frame stand-in
// of the test's own installed; the working folder is a temporary one, as undo steps land there
// without a Temp folder.

#include "markup/model/VidarraApp.h"
#include "markup/model/VidarraDoc.h"
#include "tools/testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

template <class Frame> class MarkupDocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZENT_HOME", dir.path().c_str(), 1);
        setenv("ZENT_REGISTRY_ROOT", (dir.path() + "registry").c_str(), 1);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        app = std::make_unique<CVidarraApp>();
        doc = app->OnFileNew();
        ASSERT_NE(doc, nullptr);
        SetMarkupFrame(&frame);
    }
    void TearDown() override
    {
        SetMarkupFrame(nullptr);
        app.reset();
        std::filesystem::current_path(oldCwd);
    }

    testsupport::TempDir dir;
    std::filesystem::path oldCwd;
    std::unique_ptr<CVidarraApp> app;
    CVidarraDoc* doc = nullptr;
    Frame frame;
};
