/*
 * Maps a frame theme number to one of two grid looks and applies that look to a grid. The look is
 * partly a palette and partly a background set on the category rows themselves, so both have to be
 * changed together.
 */
#include "framework/widgets/PropertyGridTheme.h"

#include "framework/widgets/PropertyGrid.h"
#include "framework/widgets/ZentMainFrame.h"

#include <QColor>
#include <QPalette>

PropertyGridTheme GridThemeForFrameTheme(int frameTheme)
{
    // Each frame theme number other than THEME_ICY_GREY, even an unknown one, gets the Office 2003
    // look.
    return frameTheme == THEME_ICY_GREY ? PropertyGridTheme::Whidbey : PropertyGridTheme::Office2003;
}

QColor GridCategoryColor(PropertyGridTheme theme)
{
    return theme == PropertyGridTheme::Whidbey ? QColor(0xE4, 0xE4, 0xE4) : QColor(0xC4, 0xD8, 0xF5);
}

void ApplyPropertyGridTheme(CPropertyGrid* grid, PropertyGridTheme theme)
{
    if (!grid)
        return;
    const QColor category = GridCategoryColor(theme);
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    // Read-only check boxes are drawn with the disabled colours: grey, not black.
    pal.setColor(QPalette::Disabled, QPalette::Text, CPropertyGrid::ReadOnlyTextColor());
    pal.setColor(QPalette::Window, category);
    pal.setColor(QPalette::Highlight,
                 theme == PropertyGridTheme::Whidbey ? QColor(0x31, 0x6A, 0xC5) : QColor(0x0A, 0x24, 0x6A));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    grid->setPalette(pal);
    // Shades the top-level categories present now; a category added afterwards is not reached by
    // this call.
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        auto* item = dynamic_cast<CPropertyGridItem*>(grid->topLevelItem(i));
        if (item && item->IsCategory())
            item->setBackground(0, category);
    }
    grid->viewport()->update();
}
