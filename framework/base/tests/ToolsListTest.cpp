// The Run-menu tools in their text form and the expansion of their arguments.
#include "framework/base/ToolsList.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolsListTest, TextFormRoundTrips)
{
    EXPECT_EQ(FormatTools({}), "0 : ");
    CToolsList tools;
    EXPECT_TRUE(ParseTools("0 : ", tools));
    EXPECT_TRUE(tools.empty());

    CToolRec alpha("Alpha", "alpha");
    alpha.m_strArguments = "-x";
    alpha.m_strDirectory = "/a";
    const CToolsList two = {alpha, CToolRec("Beta", "beta")};
    const std::string text = FormatTools(two);
    EXPECT_EQ(text, "2 : (Alpha,-x,alpha,/a) (Beta,,beta,) ");
    ASSERT_TRUE(ParseTools(text, tools));
    EXPECT_EQ(tools, two);
    // More than nine tools: the count has two digits.
    CToolsList many(12, CToolRec("T", "t"));
    ASSERT_TRUE(ParseTools(FormatTools(many), tools));
    EXPECT_EQ(tools.size(), 12u);
}

TEST(ToolsListTest, DamagedTextKeepsTheToolsReadBeforeTheDamage)
{
    struct Case {
        const char* text;
        bool ok;
        size_t tools;
    };
    const Case cases[] = {
        {"", false, 0},
        {"no colon", false, 0},
        {": (A,,a,)", false, 0},  // the colon is among the first two characters
        {"2 : (A,,a,) (B,b)", true, 1},  // the second record ends too early
        {"5 : (A,,a,) ", true, 1},  // the count is only an upper bound
        {"1 : (A,,a,) (B,,b,) ", true, 1},
        {"x : (A,,a,)", true, 0},
    };
    for (const Case& c : cases) {
        CToolsList tools = {CToolRec("old", "old")};
        EXPECT_EQ(ParseTools(c.text, tools), c.ok) << c.text;
        EXPECT_EQ(tools.size(), c.tools) << c.text;
    }
    EXPECT_TRUE(ToolsTextIsEmpty(""));
    EXPECT_TRUE(ToolsTextIsEmpty("0 : "));
    EXPECT_FALSE(ToolsTextIsEmpty("1 : (A,,a,) "));
    EXPECT_TRUE(HasToolSeparator("a,b"));
    EXPECT_FALSE(HasToolSeparator("a b \"c\""));
}

TEST(ToolsListTest, ArgumentsExpandFromLeftToRight)
{
    struct Case {
        const char* args;
        const char* expanded;
    };
    const Case cases[] = {
        {"%2%%1", "/d/%1"}, {"%1 -v", "/d/x.avi -v"}, {"%x%", "%x%"},
        {"100%", "100%"},   {"%%%2", "%/d/"},         {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandToolArguments(c.args, "/d/x.avi", "/d/"), c.expanded) << c.args;
}

}  // namespace
