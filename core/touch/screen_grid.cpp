// Uniform screen grid (see screen_grid.h).
#include "core/touch/screen_grid.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

bool finiteBox(const double b[4])
{
    // Rejects non-finite boxes and boxes with lo above hi. Every pass uses this test, so the
    // counting and filling passes skip the same items.
    return isfinite(b[0]) && isfinite(b[1]) && isfinite(b[2]) && isfinite(b[3]) && b[0] <= b[2] && b[1] <= b[3];
}

// Cell of coordinate v along one side: clamped to 0..n-1, monotonic in v.
int cellOf(double v, double origin, double size, int n)
{
    const double t = (v - origin) / size;
    // Written as !(t >= 0) so that a NaN offset also lands in cell 0.
    if (!(t >= 0)) return 0;
    if (t >= (double)n) return n - 1;
    const int i = (int)t;
    return i < n ? i : n - 1;
}

// Cells along one side of extent `extent` for cells of about `size`.
int sideCells(double extent, double size)
{
    if (!(size > 0) || !isfinite(extent / size)) return 1;
    // For example, extent 10 and size 2.5 give floor(4) + 1 = 5 cells, so the upper bound gets a
    // cell of its own.
    const double n = floor(extent / size) + 1;
    return n > kGridMaxSide ? kGridMaxSide : (int)n;
}

// Entries the grid would hold with nx by ny cells.
long countEntries(const ScreenGrid *g, int count, ScreenGridBoxFunc *box, const void *context, int *perCell)
{
    long total = 0;
    for (int i = 0; i < count; ++i) {
        double b[4];
        if (!box(context, i, b) || !finiteBox(b)) continue;
        const int ix0 = cellOf(b[0], g->x0, g->cellW, g->nx), ix1 = cellOf(b[2], g->x0, g->cellW, g->nx);
        const int iy0 = cellOf(b[1], g->y0, g->cellH, g->ny), iy1 = cellOf(b[3], g->y0, g->cellH, g->ny);
        // A box spanning columns 2..4 of row 1 adds 3 entries. perCell is null when the build only
        // checks the total.
        total += (long)(ix1 - ix0 + 1) * (iy1 - iy0 + 1);
        if (perCell)
            for (int iy = iy0; iy <= iy1; ++iy)
                for (int ix = ix0; ix <= ix1; ++ix) ++perCell[iy * g->nx + ix];
    }
    return total;
}

void setCells(ScreenGrid *g, double lox, double loy, double hix, double hiy, int nx, int ny)
{
    g->x0 = lox;
    g->y0 = loy;
    g->x1 = hix;
    g->y1 = hiy;
    g->nx = nx;
    g->ny = ny;
    const double w = (hix - lox) / nx, h = (hiy - loy) / ny;
    // A zero-width or zero-height area gets a unit cell size, so cellOf never divides by zero.
    // Every coordinate then falls in cell 0 on that side.
    g->cellW = w > 0 && isfinite(w) ? w : 1.0;
    g->cellH = h > 0 && isfinite(h) ? h : 1.0;
}

} // namespace

bool buildScreenGrid(ScreenGrid *grid, int count, ScreenGridBoxFunc *box, const void *context)
{
    // Freeing first means an empty input or any failure below leaves the grid all zero, with nx 0.
    freeScreenGrid(grid);
    double lox = INFINITY, loy = INFINITY, hix = -INFINITY, hiy = -INFINITY;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        double b[4];
        if (!box(context, i, b) || !finiteBox(b)) continue;
        ++kept;
        lox = fmin(lox, b[0]);
        loy = fmin(loy, b[1]);
        hix = fmax(hix, b[2]);
        hiy = fmax(hiy, b[3]);
    }
    // Nothing was kept, so the grid stays empty and screenGridCells answers false.
    if (kept == 0) return true;

    // About one cell per item over the items' area; a flat area is cut
    // along its long side only.
    const double w = hix - lox, h = hiy - loy;
    double size;
    // Example: w 100, h 50 and 200 items give size 5, so 21 by 11 cells. A flat run (w 100, h 0,
    // 10 items) gives size 10, so 11 by 1 cells.
    if (w > 0 && h > 0)
        size = sqrt(w * h / kept);
    else
        size = (w > h ? w : h) / kept;
    int nx = sideCells(w, size), ny = sideCells(h, size);
    // For 100 kept items the limit is 16 * 100 + 4096 = 5696 entries.
    const long limit = kGridEntriesPerItem * (long)kept + kGridEntriesSlack;
    for (;;) {
        setCells(grid, lox, loy, hix, hiy, nx, ny);
        // Each trial recounts every item. Halving both sides stops at 1 by 1, which is always
        // taken, however many entries it holds.
        if ((nx == 1 && ny == 1) || countEntries(grid, count, box, context, nullptr) <= limit) break;
        nx = nx > 1 ? nx / 2 : 1;
        ny = ny > 1 ? ny / 2 : 1;
    }

    const size_t cells = (size_t)nx * (size_t)ny;
    // The zeroed slots serve as per-cell counters. The extra slot holds the end offset that
    // screenGridCell reads for the last cell.
    grid->cellStart = static_cast<int *>(calloc(cells + 1, sizeof(int)));
    if (!grid->cellStart) {
        freeScreenGrid(grid);
        return false;
    }
    const long entries = countEntries(grid, count, box, context, grid->cellStart);
    // At least one slot is allocated, so a null result means only that memory ran out.
    grid->items = static_cast<int *>(malloc(sizeof(int) * (size_t)(entries > 0 ? entries : 1)));
    if (!grid->items) {
        freeScreenGrid(grid);
        return false;
    }
    // Counts become end offsets, then each cell is filled from its start.
    int run = 0;
    // Counts 3, 0, 2 become starts 0, 3, 3, and cellStart[cells] becomes 5.
    for (size_t c = 0; c < cells; ++c) {
        const int n = grid->cellStart[c];
        grid->cellStart[c] = run;
        run += n;
    }
    grid->cellStart[cells] = run;
    int *fill = static_cast<int *>(malloc(sizeof(int) * cells));
    if (!fill) {
        freeScreenGrid(grid);
        return false;
    }
    // fill keeps each cell's next free slot. Items are placed in increasing i, so each cell lists
    // its items in increasing order.
    memcpy(fill, grid->cellStart, sizeof(int) * cells);
    for (int i = 0; i < count; ++i) {
        double b[4];
        // The same filter and cellOf calls as countEntries, so each cell fills exactly its counted
        // slots.
        if (!box(context, i, b) || !finiteBox(b)) continue;
        const int ix0 = cellOf(b[0], grid->x0, grid->cellW, nx), ix1 = cellOf(b[2], grid->x0, grid->cellW, nx);
        const int iy0 = cellOf(b[1], grid->y0, grid->cellH, ny), iy1 = cellOf(b[3], grid->y0, grid->cellH, ny);
        for (int iy = iy0; iy <= iy1; ++iy)
            for (int ix = ix0; ix <= ix1; ++ix) grid->items[fill[iy * nx + ix]++] = i;
    }
    free(fill);
    return true;
}

void freeScreenGrid(ScreenGrid *grid)
{
    free(grid->cellStart);
    free(grid->items);
    memset(grid, 0, sizeof *grid);
}

bool screenGridCells(const ScreenGrid *grid, double lox, double loy, double hix, double hiy, int *ix0, int *iy0,
                     int *ix1, int *iy1)
{
    if (grid->nx <= 0 || !grid->cellStart) return false;
    if (!(isfinite(lox) && isfinite(loy) && isfinite(hix) && isfinite(hiy))) return false;
    // A box outside [x0, x1] x [y0, y1] finds nothing. A box that overlaps is clamped to the edge
    // cells.
    if (hix < grid->x0 || hiy < grid->y0 || lox > grid->x1 || loy > grid->y1) return false;
    *ix0 = cellOf(lox, grid->x0, grid->cellW, grid->nx);
    *ix1 = cellOf(hix, grid->x0, grid->cellW, grid->nx);
    *iy0 = cellOf(loy, grid->y0, grid->cellH, grid->ny);
    *iy1 = cellOf(hiy, grid->y0, grid->cellH, grid->ny);
    return true;
}

void screenGridCell(const ScreenGrid *grid, int ix, int iy, const int **items, int *count)
{
    // Row-major index. ix and iy must lie within the grid, such as a range from screenGridCells.
    const int c = iy * grid->nx + ix;
    *items = grid->items + grid->cellStart[c];
    *count = grid->cellStart[c + 1] - grid->cellStart[c];
}
