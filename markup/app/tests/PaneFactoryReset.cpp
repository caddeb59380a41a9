// Pane factories are process-wide: a test that starts the program registers the real panes,
// and the tests after it would get them in place of the placeholders they expect. Every test
// therefore ends with the factories it registered taken away again.

#include "markup/app/MainFramePanes.h"

#include <gtest/gtest.h>

namespace {

class PaneFactoryReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& /*info*/) override
    {
        int count = 0;
        const MarkupPaneInfo* panes = MarkupPaneTable(count);
        for (int i = 0; i < count; ++i)
            RegisterMarkupPaneFactory(panes[i].id, nullptr);
    }
};

[[maybe_unused]] const bool g_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PaneFactoryReset);
    return true;
}();

}  // namespace
