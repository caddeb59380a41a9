/*
 * Chooses the side with more room, right of the group or below it, and lays k buttons there row by
 * row in equal cells inside a frame. With no buttons only the side is chosen, and the frame and
 * grid stay zero.
 */
#include "markup/model/InputLayout.h"

#include <algorithm>

InputButtonLayout LayOutInputButtons(int L, int BW, int BH, int W, int H, int k)
{
    InputButtonLayout out;
    out.beside = W - BW >= H - BH;
    if (k < 1)
        return out;
    const int A = out.beside ? W - BW : W;
    // With A = 500 and k = 9: 500 / 120 gives 4 columns, and (9 + 3) / 4 rounds up to 3 rows.
    out.columns = std::max(1, A / 120);
    out.rows = (k + out.columns - 1) / out.columns;
    const int left = out.beside ? L + BW + L : L;
    const int top = out.beside ? 3 : BH + 6;
    const int right = W - L, bottom = H - 3;
    out.area = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    const int aLeft = left + L, aTop = top + 3, aRight = right - L, aBottom = bottom - 3;
    out.cellHeight = std::min((aBottom - aTop) / out.rows, 100);
    out.cellWidth = std::min((aRight - aLeft) / out.columns, 150);
    for (int i = 0; i < k; ++i) {
        const int r = i / out.columns, c = i % out.columns;
        // A cell narrower than the margin would give negative sizes.
        out.buttons.push_back({c * out.cellWidth + aLeft + L, r * out.cellHeight + aTop + 3,
                               std::max(out.cellWidth - L, 0), std::max(out.cellHeight - 3, 0)});
    }
    return out;
}
