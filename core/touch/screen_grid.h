// A uniform grid over screen positions: items (polygons, points) with a
// screen box each are listed in every cell their box overlaps, so that a
// look-up at a position or over a small box visits only the items near it
// instead of all of them.
//
// The grid only narrows a search: a caller still runs its exact test on
// every item it gets. Cells are found with one clamped, monotonic rule, so
// an item whose box holds a position (bounds included) is always listed in
// that position's cell: a search through the grid meets every item an
// exhaustive search would accept. Each cell lists its items in increasing
// item order.
#ifndef VARNOCK_CORE_TOUCH_SCREEN_GRID_H
#define VARNOCK_CORE_TOUCH_SCREEN_GRID_H

// Largest number of cells along either side.
constexpr int kGridMaxSide = 2048;
// Cell entries allowed per item before the grid is made coarser (items with
// large boxes are listed in many cells).
constexpr long kGridEntriesPerItem = 16;
constexpr long kGridEntriesSlack = 4096;

// Screen box of item i: lo x, lo y, hi x, hi y. Answers false to leave the
// item out of the grid (an item that no search can accept, such as one with
// non-finite coordinates).
typedef bool ScreenGridBoxFunc(const void *context, int i, double box[4]);

struct ScreenGrid {
    double x0, y0; // lower corner of the cell area
    double x1, y1; // upper corner: the items' boxes lie within [x0, x1] x [y0, y1]
    double cellW, cellH;
    int nx, ny;     // cells along x and y; 0 when the grid is empty
    int *cellStart; // nx * ny + 1 offsets into items
    int *items;     // item indices, cell by cell, increasing within a cell
};

// Builds the grid over count items. The cell size follows the items'
// overall box so that there are about as many cells as items. Answers false
// when memory runs out (the grid is then empty). An empty grid (no items
// kept) is a valid grid whose look-ups find nothing.
[[nodiscard]] bool buildScreenGrid(ScreenGrid *grid, int count, ScreenGridBoxFunc *box, const void *context);
// Frees the grid; it becomes empty (all zero).
void freeScreenGrid(ScreenGrid *grid);

// The range of cells overlapping the box [lo x, hi x] x [lo y, hi y]:
// columns ix0..ix1 and rows iy0..iy1. Answers false when the box misses the
// grid's area or is not finite (nothing to visit).
bool screenGridCells(const ScreenGrid *grid, double lox, double loy, double hix, double hiy, int *ix0, int *iy0,
                     int *ix1, int *iy1);
// The items of cell (ix, iy): *items points at *count indices.
void screenGridCell(const ScreenGrid *grid, int ix, int iy, const int **items, int *count);

#endif
