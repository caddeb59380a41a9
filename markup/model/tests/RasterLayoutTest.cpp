// The geometry behind the activity raster, the scalar view and the input pane: which rows
// exist, row zoom and scrolling, time mapping, continuous traces reduced per pixel column,
// the scalar range and value under the mouse, and where the marker buttons go.

#include "markup/model/tests/MarkupTestSupport.h"

#include "markup/model/Channel.h"
#include "markup/model/DataLoader.h"
#include "markup/model/InputLayout.h"
#include "markup/model/RasterLayout.h"
#include "markup/model/ScalarRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using markuptest::Isolated;

namespace {

// Serves a square wave of +-100 that flips every sample: each pixel column of a dense trace
// holds both values.
class SquareLoader : public CDataLoader {
public:
    using CDataLoader::CDataLoader;
    bool Load(const std::string&, bool, bool, bool) override { return true; }
    void ReadAnalogWindow(int channelIndex, int32_t first, int32_t end) override
    {
        CChannel* ch = m_document->GetChannel(channelIndex);
        for (int32_t i = first; i < end; ++i)
            ch->GetCache()[i - first] = static_cast<int16_t>(i % 2 == 0 ? 100 : -100);
        ch->m_windowFirst = first;
        ch->m_windowEnd = end;
    }
};

class RasterDocTest : public ::testing::Test, public Isolated {
protected:
    void SetUp() override
    {
        doc = app.OnFileNew();
        ASSERT_NE(doc, nullptr);
        doc->SetDataLoader(std::make_unique<SquareLoader>(doc));
    }
    CMarker* AddMarker(const std::string& name, int type, bool show)
    {
        auto m = std::make_unique<CMarker>(name, type);
        m->m_show = show;
        return doc->AppendMarker(std::move(m));
    }
    // Spike channels sp1 (units up to 3) and sp2, then a continuous channel of n samples.
    CChannel* MakeChannels(int samples, double ticksPerSample)
    {
        doc->SetChannelCount(3);
        doc->GetChannel(0)->SetName("sp1");
        doc->GetChannel(0)->m_unitCount = 3;
        doc->GetChannel(1)->SetName("sp2");
        CChannel* c = doc->GetChannel(2);
        c->SetName("ad1");
        c->m_kind = CK_CONTINUOUS;
        c->m_sampleCount = samples;
        c->m_ticksPerSample = ticksPerSample;
        c->m_fragmentStarts = {0};
        c->m_fragmentFirstSamples = {0};
        c->AllocSampleCache(samples);
        doc->CountChannelKinds();
        return c;
    }

    CVidarraApp app;
    CVidarraDoc* doc = nullptr;
};

std::vector<std::string> Describe(const std::vector<TimelineRow>& rows)
{
    std::vector<std::string> out;
    for (const TimelineRow& r : rows)
        out.push_back(r.marker >= 0 ? "m" + std::to_string(r.marker)
                                    : "c" + std::to_string(r.channel) + "u" + std::to_string(r.unit) +
                              (r.weight == 2.0 ? "w2" : ""));
    return out;
}

}  // namespace

TEST_F(RasterDocTest, RowsFollowTheDisplayOptions)
{
    MakeChannels(100, 1.0);
    AddMarker("Frame Marker", MT_FRAME, false);
    AddMarker("Lever", MT_TIME, true);
    struct Case {
        RasterRowOptions options;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Markers on top, one line per spike channel, continuous channels weigh 2.
        {{true, true, false, 1, 2.0}, {"m1", "c0u-1", "c1u-1", "c2u-1w2"}},
        // One row per unit up to the highest, unit 0 only with unsorted spikes shown.
        {{true, false, false, 1, 2.0}, {"m1", "c0u0", "c0u1", "c0u2", "c0u3", "c1u0", "c2u-1w2"}},
        {{false, false, false, 1, 2.0}, {"m1", "c0u1", "c0u2", "c0u3", "c2u-1w2"}},
        {{true, true, false, 2, 2.0}, {"c0u-1", "c1u-1", "c2u-1w2", "m1"}},
        // Markers drawn across all time-lines have no rows of their own.
        {{true, true, true, 1, 2.0}, {"c0u-1", "c1u-1", "c2u-1w2"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(BuildTimelineRows(*doc, c.options)), c.rows);

    doc->GetChannel(1)->m_enabled = false;
    doc->GetChannel(2)->m_enabled = false;
    EXPECT_EQ(Describe(BuildTimelineRows(*doc, {})), (std::vector<std::string> {"m1", "c0u-1"}));
}

TEST(RasterLayout, FirstBuildZoomLimitAndRowZoom)
{
    RasterLayout layout;
    std::vector<TimelineRow> rows(4);
    rows[3].weight = 2.0;
    layout.SetRows(rows);
    EXPECT_EQ(layout.visibleRowUnits, 5);
    // 1000 x 600: label 25, header 36, 564 / 5 rows exceed the 15-pixel limit.
    layout.Recompute(1000, 600, true, false, {});
    EXPECT_EQ(layout.labelWidth, 25);
    EXPECT_EQ(layout.headerHeight, 36);
    EXPECT_DOUBLE_EQ(layout.rowHeight, 15.0);
    EXPECT_EQ(layout.visibleRowUnits, 37);
    EXPECT_EQ(layout.visibleRows, 4);
    EXPECT_EQ(layout.labelFontPixels, 15);

    layout.visibleRowUnits = 1;
    layout.ZoomOutRows();
    EXPECT_EQ(layout.visibleRowUnits, 2);  // 1 x 1.4 rounds back to 1
    layout.ZoomOutRows();
    EXPECT_EQ(layout.visibleRowUnits, 3);
    layout.visibleRowUnits = 1;
    layout.ZoomInRows();
    EXPECT_EQ(layout.visibleRowUnits, 1);

    // A later row set keeps zoom and first row.
    layout.firstRow = 2;
    layout.SetRows(std::vector<TimelineRow>(10));
    EXPECT_EQ(layout.totalRows, 10);
    EXPECT_EQ(layout.firstRow, 2);
    EXPECT_EQ(layout.visibleRowUnits, 1);
}

TEST(RasterLayout, ScrollingAndPagingStayWithinTheRows)
{
    RasterLayout layout;
    layout.SetRows(std::vector<TimelineRow>(10));
    layout.visibleRows = 3;
    layout.ScrollRows(layout.firstRow, 3);
    layout.ScrollRows(layout.firstRow, 3);
    EXPECT_EQ(layout.firstRow, 6);  // PageDown twice
    layout.ScrollRows(layout.firstRow, 30);
    EXPECT_EQ(layout.firstRow, 9);
    layout.ScrollRows(4, -30);
    EXPECT_EQ(layout.firstRow, 0);
    RasterLayout empty;
    empty.ScrollRows(0, 5);
    EXPECT_EQ(empty.firstRow, 0);
}

TEST(RasterLayout, LabelAreaFollowsTheLongestNameUpToAThirdOfTheRaster)
{
    struct Case {
        int longest;  // characters of the longest visible label
        int expected;  // label width of a 900-pixel raster with rows of 15 pixels
    };
    for (const Case& c : {Case {10, 71}, Case {40, 285}, Case {42, 300}, Case {43, 300}, Case {309, 300}}) {
        RasterLayout layout;
        layout.SetRows(std::vector<TimelineRow>(4));
        layout.Recompute(900, 600, true, true, [&c](int row) { return row == 2 ? c.longest : 3; });
        ASSERT_DOUBLE_EQ(layout.rowHeight, 15.0);
        EXPECT_EQ(layout.labelWidth, c.expected) << c.longest;
        EXPECT_DOUBLE_EQ(layout.labelFraction, c.expected / 900.0) << c.longest;
    }
}

TEST(RasterLayout, DegenerateSizesStayFinite)
{
    RasterLayout layout;
    layout.SetRows({});
    // No rows and no zoom limit (printing): no division by zero units.
    layout.Recompute(700, 500, false, false, {});
    EXPECT_TRUE(std::isfinite(layout.rowHeight));
    EXPECT_GE(layout.labelFontPixels, 1);
    // A label width adjusted for a raster of no width keeps the fraction.
    const double before = layout.labelFraction;
    layout.AdjustLabelWidth(0, [](int) { return 10; });
    EXPECT_EQ(layout.labelFraction, before);

    const RasterTimeMap none {10, 9, 2.0, 4.0};
    EXPECT_EQ(none.TimeAtX(50), 2.0);
    EXPECT_EQ(ClampPixel(1e300), 1000000000);
    EXPECT_EQ(ClampPixel(std::nan("")), 0);
}

TEST(RasterLayout, CursorDragIsHeldOnTheRaster)
{
    const RasterTimeMap map {1000, 100, 10.0, 20.0};
    EXPECT_DOUBLE_EQ(map.CursorFractionAtX(550), 0.5);
    EXPECT_DOUBLE_EQ(map.CursorFractionAtX(5000), 1.0);
    EXPECT_DOUBLE_EQ(map.CursorFractionAtX(-300), 0.0);
    EXPECT_EQ(map.CursorX(0.5), 100 + 449);
    EXPECT_DOUBLE_EQ(map.TimeAtX(100), 10.0);
    EXPECT_DOUBLE_EQ(map.TimeAtX(999), 20.0);
}

TEST(RasterLayout, FirstVisibleOccurrenceSeesOverlappingIntervals)
{
    const std::vector<int64_t> starts {0, 10, 20, 60};
    const std::vector<int64_t> ends {100, 15, 25, 70};
    // The first interval still covers 50, though a later one ended before it.
    EXPECT_EQ(FirstVisibleOccurrence(starts, &ends, 50), 0);
    const std::vector<int64_t> shortEnds {5, 15, 25, 70};
    EXPECT_EQ(FirstVisibleOccurrence(starts, &shortEnds, 50), 3);
    EXPECT_EQ(FirstVisibleOccurrence(starts, nullptr, 50), 3);
    EXPECT_EQ(FirstVisibleOccurrence(starts, nullptr, 80), 4);
}

TEST_F(RasterDocTest, DenseTraceIsOneMinMaxLinePerColumn)
{
    CChannel* ch = MakeChannels(100000, 4.0);
    doc->SetDataEnd(400000);
    TraceArea a;
    a.startTicks = 1000;
    a.endTicks = 201000;  // 50000 samples over 200 pixels
    a.left = 20;
    a.right = 220;
    a.pixelsPerTick = 200.0 / 200000.0;
    a.dataEnd = doc->GetDataEnd();
    a.top = 50;
    a.height = 40.0;
    const std::vector<TraceLine> lines = ContinuousTrace(*ch, a);
    ASSERT_EQ(lines.size(), 200u);
    std::set<int> xs;
    for (const TraceLine& l : lines) {
        EXPECT_EQ(l.x1, l.x2);
        xs.insert(l.x1);
        // Both extremes of the column: from the baseline to the top of the row.
        EXPECT_EQ(std::max(l.y1, l.y2), 90);
        EXPECT_EQ(std::min(l.y1, l.y2), 50);
    }
    EXPECT_EQ(*xs.begin(), 20);
    EXPECT_EQ(*xs.rbegin(), 219);

    // Sparse samples: a polyline through each sample.
    a.endTicks = 1000 + 40;  // 10 samples over 200 pixels
    a.pixelsPerTick = 200.0 / 40.0;
    const std::vector<TraceLine> poly = ContinuousTrace(*ch, a);
    ASSERT_FALSE(poly.empty());
    for (size_t i = 1; i < poly.size(); ++i) {
        EXPECT_EQ(poly[i].x1, poly[i - 1].x2);
        EXPECT_GT(poly[i].x2, poly[i].x1);
    }
}

TEST_F(RasterDocTest, TraceEndsForAFileSampledFasterThanItsTimestamps)
{
    // Ticks per sample truncate to 0: the column walk must still move forward.
    CChannel* ch = MakeChannels(100000, 0.5);
    doc->SetDataEnd(100000);
    TraceArea a;
    a.startTicks = 0;
    a.endTicks = 50000;
    a.left = 0;
    a.right = 100;
    a.pixelsPerTick = 100.0 / 50000.0;
    a.dataEnd = doc->GetDataEnd();
    a.height = 20.0;
    EXPECT_EQ(ContinuousTrace(*ch, a).size(), 100u);
}

TEST_F(RasterDocTest, TraceIsEmptyWithoutFragmentsOrBeforeThem)
{
    CChannel* ch = MakeChannels(1000, 1.0);
    doc->SetDataEnd(100000);
    TraceArea a;
    a.startTicks = 0;
    a.endTicks = 500;
    a.right = 100;
    a.pixelsPerTick = 0.2;
    a.dataEnd = doc->GetDataEnd();
    a.height = 20.0;
    ch->m_fragmentStarts = {5000};
    EXPECT_TRUE(ContinuousTrace(*ch, a).empty());
    ch->m_fragmentStarts.clear();
    EXPECT_TRUE(ContinuousTrace(*ch, a).empty());
}

TEST(ScalarRange, BoundsRoundOutwardInCoarseSteps)
{
    struct Case {
        double x, lower, upper;
    };
    const Case cases[] = {
        {123, 100, 200}, {100, 100, 150},       {-123, -200, -100},
        {0.7, 0.7, 0.7}, {30001, 30000, 40000}, {5, 5, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoundRangeBound(c.x, false), c.lower) << c.x;
        EXPECT_EQ(RoundRangeBound(c.x, true), c.upper) << c.x;
    }
    ScalarRange r;
    r.Add(123);
    EXPECT_EQ(r.minimum, 100);
    EXPECT_EQ(r.maximum, 200);
    r.Add(250);
    EXPECT_EQ(r.maximum, 300);
    r.Add(95);
    EXPECT_EQ(r.minimum, 50);
    r.Reset();
    r.Add(0);
    r.Add(123);
    EXPECT_EQ(r.minimum, 0);
    EXPECT_EQ(r.maximum, 200);
    // Bounds past 16 bits are held there when they become display bounds.
    EXPECT_EQ(DisplayBound(40000), 32767);
    EXPECT_EQ(DisplayBound(-40000.5), -32768);
}

TEST(ScalarRange, ValueUnderTheMouseStaysInRange)
{
    // The bar spans 3..H-3: its ends give the bounds, the margins never go past them.
    EXPECT_EQ(ScalarValueAtY(-32768, 32767, 500, 0), 32767);
    EXPECT_EQ(ScalarValueAtY(-32768, 32767, 500, 3), 32767);
    EXPECT_EQ(ScalarValueAtY(-32768, 32767, 500, 497), -32768);
    EXPECT_EQ(ScalarValueAtY(-32768, 32767, 500, 900), -32768);
    EXPECT_EQ(ScalarValueAtY(0, 100, 106, 53), 50);
    EXPECT_EQ(ScalarValueAtY(0, 100, 6, 3), std::nullopt);
    EXPECT_DOUBLE_EQ(ScalarFraction(5, 5, 5), 0.5);
    EXPECT_DOUBLE_EQ(ScalarFraction(25, 0, 100), 0.25);
}

TEST(InputLayout, ButtonsBesideOrBelowTheModeGroup)
{
    // 10 buttons below a group 200 x 120 in a pane 400 x 600.
    const InputButtonLayout below = LayOutInputButtons(5, 200, 120, 400, 600, 10);
    EXPECT_FALSE(below.beside);
    EXPECT_EQ(below.columns, 3);
    EXPECT_EQ(below.rows, 4);
    EXPECT_LE(below.cellWidth, 150);
    EXPECT_LE(below.cellHeight, 100);
    ASSERT_EQ(below.buttons.size(), 10u);
    EXPECT_GE(below.buttons[0].y, 126);
    EXPECT_EQ(below.buttons[3].x, below.buttons[0].x);
    EXPECT_GT(below.buttons[3].y, below.buttons[0].y);

    const InputButtonLayout beside = LayOutInputButtons(5, 200, 120, 800, 250, 4);
    EXPECT_TRUE(beside.beside);
    EXPECT_GE(beside.buttons[0].x, 210);
    EXPECT_EQ(beside.columns, 5);
    EXPECT_EQ(beside.rows, 1);

    // A pane too small for its margins gives empty buttons, never negative sizes.
    const InputButtonLayout tiny = LayOutInputButtons(20, 200, 120, 210, 130, 3);
    for (const PixelRect& r : tiny.buttons) {
        EXPECT_GE(r.w, 0);
        EXPECT_GE(r.h, 0);
    }
    EXPECT_TRUE(LayOutInputButtons(5, 200, 120, 400, 600, 0).buttons.empty());
}
