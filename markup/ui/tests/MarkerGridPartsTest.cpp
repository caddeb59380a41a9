// What the zones and levels editors share: which markers they list and choose, and the colour
// cell of their grids.

#include "markup/ui/MarkerGridParts.h"
#include "markup/ui/tests/GridPaneFixture.h"

#include <QComboBox>
#include <QTableWidgetItem>

namespace {

using MarkerGridPartsTest = GridPaneTest;

TEST_F(MarkerGridPartsTest, EditorsListTheirMarkersWithTheSelectedOnesChosen)
{
    CMarker* scalar1 = Add("S1", MT_SCALAR);
    CMarker* level1 = Add("L1", MT_LEVEL_INTERVAL);
    CMarker* scalar2 = Add("S2", MT_SCALAR);
    CMarker* level2 = Add("L2", MT_LEVEL_INTERVAL);
    Add("T", MT_TIME);
    QComboBox list;
    list.addItem(QStringLiteral("stale"));

    // Nothing selected: the last source and the first interval marker.
    doc->SelectMarker(-1);
    EditorMarkers found = ListEditorMarkers(doc, MT_SCALAR, MT_LEVEL_INTERVAL, &list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0), QStringLiteral("S1"));
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_EQ(found.source, scalar2);
    EXPECT_EQ(found.intervals, (std::vector<CMarker*> {level1, level2}));
    EXPECT_EQ(found.selected, level1);

    // The selected source becomes current.
    doc->SelectMarker(doc->GetMarkerIndex(scalar1));
    found = ListEditorMarkers(doc, MT_SCALAR, MT_LEVEL_INTERVAL, &list);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(found.source, scalar1);
    EXPECT_EQ(found.selected, level1);

    // The selected interval marker is chosen.
    doc->SelectMarker(doc->GetMarkerIndex(level2));
    found = ListEditorMarkers(doc, MT_SCALAR, MT_LEVEL_INTERVAL, &list);
    EXPECT_EQ(found.source, scalar2);
    EXPECT_EQ(found.selected, level2);

    // No document: an empty list.
    found = ListEditorMarkers(nullptr, MT_SCALAR, MT_LEVEL_INTERVAL, &list);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(found.source, nullptr);
    EXPECT_TRUE(found.intervals.empty());
    EXPECT_EQ(found.selected, nullptr);
}

TEST_F(MarkerGridPartsTest, ColourCellsAndRowHeaders)
{
    const std::unique_ptr<QTableWidgetItem> item(MarkerColorItem(0x00FF8040));
    EXPECT_EQ(item->background().color(), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(item->flags(), Qt::ItemIsEnabled);
    EXPECT_TRUE(item->text().isEmpty());
    EXPECT_EQ(EditorRowHeader(3, false), QStringLiteral("3"));
    EXPECT_EQ(EditorRowHeader(3, true), QStringLiteral(">>3"));
}

}  // namespace
