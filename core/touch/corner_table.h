// The working corner table of a polygon that a touch tool is about to cut:
// its corners (with any inserted points) in order, each with its position and
// its 2-D coordinates in the polygon's own plane; the winding normalisation
// that makes every table turn the same way in that plane; the test whether a
// line between two corners may split the polygon; and the choice of the
// start corner of a polygon made from a table.
//
// Local frame of a table: a unit normal n from the positions of entries 0, 1
// and the last, and the axes e1, e2 of getLocalAxis(-n) (e2 the axis
// perpendicular to -n, e1 = e2 x (-n)). u = e1.(p - c0), v = e2.(p - c0) with
// c0 the position of entry 0. A normalised table turns clockwise in (u, v):
// its signed turning sum (each turn added when it goes clockwise) is not
// negative.
//
// The normal is not reliable for a polygon whose corner 0 is reflex (it
// points against the polygon's facing, so the normalisation reverses the
// table): a normalised table serves the 2-D tests and the choice of corners
// only. Polygons written from it are written in their source polygon's
// direction (see orientCornerLoop).
#ifndef VARNOCK_CORE_TOUCH_CORNER_TABLE_H
#define VARNOCK_CORE_TOUCH_CORNER_TABLE_H

#include "vh_meshedit.h"

// The diagonal test's tolerance on the sine of the angle between the
// diagonal and a side at either of its ends.
constexpr double kDiagonalSideEps = 2e-6;
// Entries a table keeps room for beyond what it is asked to hold.
constexpr int kCornerTableMargin = 16;

struct CornerEntry {
    VhPointID id;
    double pos[3];
    double plane[3]; // u, v in the table's local frame; the third is always 0
};

// A table's entries and its local frame. The arrays grow geometrically and
// are kept from one polygon to the next.
struct CornerTable {
    CornerEntry *entries;
    const double **ptrs; // scratch: pointers into entries for the start-corner search
    int *loop;           // scratch: table indices of one polygon made from the table
    int count;
    int capacity;
    double n[3];  // unit normal (see the file comment); (0, 0, -1) when none can be made
    double e1[3]; // local axes of -n
    double e2[3];
    double negN[3]; // -n
    bool reversed;  // the winding step reversed entries 1..count-1
};

// Makes room for n entries (and the scratch), keeping the entries held.
// False when memory runs out (the table is then unchanged).
[[nodiscard]] bool reserveCornerTable(CornerTable *table, int n);
// Frees everything; the table becomes empty.
void freeCornerTable(CornerTable *table);

// Normal of the table from entries 0, 1 and the last: unit((c1 - c0) x (cL - c0)).
// When that product is shorter than 1e-11, the start corner k of the
// positions (searchFineZeroIndexOfPoly_PtrList without a normal) gives
// unit((c(k+1) - c(k)) x (c(k-1) - c(k))); when that is short as well,
// (0, 0, -1). Tables of fewer than 3 entries get (0, 0, -1).
void computeCornerTableNormal(CornerTable *table);
// Local frame and 2-D coordinates of every entry (computeCornerTableNormal first).
void projectCornerTable(CornerTable *table);
// Reverses entries 1..count-1 when the table's signed turning sum in (u, v)
// is negative; table->reversed tells which. Indices into the table map with
// reversedCornerIndex.
void normaliseCornerWinding(CornerTable *table);
// Normal, frame, 2-D coordinates and winding in one call.
void prepareCornerTable(CornerTable *table);
// Index k of a table of count entries after (or before) the reversal of
// entries 1..count-1: (count - k) mod count.
int reversedCornerIndex(int k, int count);

// Whether the line from entry a to entry b may split the polygon of a
// normalised table: at each end the line must leave into the polygon (at a
// convex corner strictly between its sides, by more than kDiagonalSideEps;
// at a reflex or straight corner not within its outside cone), and it must
// cross no side whose ends are both points other than a's and b's. 1 when
// it may, else 0; 0 for indices out of range or a == b.
int polyIsSplitableUsingTwoPnts(const CornerTable *table, int a, int b);

// Start corner of the polygon made of the table entries loop[0..n-1]: the
// position in loop that searchFineZeroIndexOfPoly_PtrList picks over their
// 2-D coordinates with the normal (0, 0, -1); 0 when none qualifies.
int chooseLoopStart(CornerTable *table, const int *loop, int n);

// The corners of a polygon made from loop[0..n-1] (table indices, in table
// order) beginning at loop[start]: in table order, or against it when the
// table was reversed, so that the polygon runs in its source polygon's
// direction. Writes n table indices to out.
void orientCornerLoop(const CornerTable *table, const int *loop, int n, int start, int *out);

#endif
