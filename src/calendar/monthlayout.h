#pragma once
// The arithmetic of the month view's layout, shared by the window and its tests: grid tracks
// separated by one-pixel lines, icon places, the list's scroll range.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace orva {

inline constexpr int kGridColumns = 7;
inline constexpr int kGridRows = 6;

// The sizes of `count` tracks (columns or rows) over `extent` pixels: trunc(extent / count) - 1
// each, the first (extent mod count) one pixel more; a one-pixel grid line follows each track.
// Never below 0.
QList<int> gridTrackSizes(int extent, int count);

// The cell of `column` (0..6) and `row` (0..5) in a grid area of `area`.
QRect gridCellRect(QSize area, int column, int row);

// Where the k-th icon (from 0) of a grid cell is drawn.
inline QPoint cellIconPosition(int k)
{
    return QPoint(4 + 3 * k, 20);
}

// The list's vertical scroll range: 0 when the stacked rows fit, else how much taller they are.
inline int listScrollRange(int stackedHeight, int viewHeight)
{
    return stackedHeight > viewHeight ? stackedHeight - viewHeight : 0;
}

} // namespace orva
