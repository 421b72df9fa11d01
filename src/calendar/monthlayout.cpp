/*
 * Splits a grid area into tracks and cell rectangles, with a one-pixel line after each track.
 */
#include "calendar/monthlayout.h"

#include <algorithm>

namespace orva {

QList<int> gridTrackSizes(int extent, int count)
{
    QList<int> sizes;
    if (count < 1)
        return sizes;
    // Example: extent 100 over 7 tracks gives base 100/7 - 1 = 13 and wider 2. The tracks are 14,
    // 14, 13, 13, 13, 13, 13; with seven one-pixel lines they fill exactly 100.
    const int base = extent / count - 1;
    const int wider = extent % count;
    for (int i = 0; i < count; ++i)
        sizes.append(std::max(0, base + (i < wider ? 1 : 0)));
    return sizes;
}

QRect gridCellRect(QSize area, int column, int row)
{
    const QList<int> widths = gridTrackSizes(area.width(), kGridColumns);
    const QList<int> heights = gridTrackSizes(area.height(), kGridRows);
    // Columns and rows outside the grid are clamped to the edge cell rather than failing.
    column = std::clamp(column, 0, kGridColumns - 1);
    row = std::clamp(row, 0, kGridRows - 1);
    int x = 0;
    for (int i = 0; i < column; ++i)
        x += widths.at(i) + 1;
    int y = 0;
    for (int i = 0; i < row; ++i)
        y += heights.at(i) + 1;
    return QRect(x, y, widths.at(column), heights.at(row));
}

} // namespace orva
