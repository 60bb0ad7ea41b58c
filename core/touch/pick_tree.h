// A tree of boxes that narrows a touch pick to the polygons near the
// cursor's viewing line.
//
// A touch pick runs the scanline crossing test at (0, 0) in a view frame
// (X, Y, Z) whose origin o is the cursor position. A polygon can be hit only
// where its outline, seen along Z, surrounds the origin, that is, where the
// line through o along Z passes through it. A tool that keeps its polygons
// for a whole drag builds this tree once over their bounding boxes; each
// pick then asks it for the boxes that the line passes near and runs the
// crossing test on those alone. The test gives exactly the answer it gives
// over all polygons: every polygon it could hit is visited.
//
// Why nothing is missed: with X, Y, Z orthonormal, sqrt(x'^2 + y'^2) of a
// point is its distance from the line. View coordinates and crossings are
// computed with a rounding error far below kPickTreeMargin times the size of
// the coordinates in play, so a polygon that the test can hit comes within
// that margin of the line, and so does its box.
#ifndef VARNOCK_CORE_TOUCH_PICK_TREE_H
#define VARNOCK_CORE_TOUCH_PICK_TREE_H

// A leaf holds at most this many items (at least half as many once split).
constexpr int kPickTreeLeafItems = 8;
// Bits of each coordinate of a box centre in the space-filling-curve key.
constexpr int kPickTreeKeyBits = 10;
// Boxes are widened by this fraction of the largest absolute coordinate of
// the boxes and the line's origin: many orders of magnitude above the
// rounding of view coordinates.
constexpr double kPickTreeMargin = 1e-9;
// A frame whose vectors stray from unit length or from right angles by
// more than this (a degenerate view) is not culled: the caller tests every
// polygon.
constexpr double kPickTreeFrameTolerance = 1e-12;
// Deepest descent a query makes: halving an int count of items never comes
// near it.
constexpr int kPickTreeMaxDepth = 64;

struct PickTreeNode {
    double lo[3], hi[3]; // box round every item below the node
    int first;           // leaf: first slot in items; inner: index of the right child (the left one is next)
    int count;           // leaf: number of items (> 0); inner: 0
};

// One item's box in build scratch: the box rounded outward to float, so
// that it holds the exact one, and the caller's item number.
struct PickTreeItemBox {
    float lo[3], hi[3]; // lo <= the exact lo, hi >= the exact hi
    int item;
};

// All zero is an empty tree. Its memory is kept from one build to the next
// (a tool rebuilds it at every press) and only grows.
struct PickTree {
    PickTreeNode *nodes; // root first
    int numNodes;
    int *items; // the callers' item numbers, grouped by leaf
    int numItems;
    double extent; // largest absolute coordinate of any box
    // Build scratch: keyCapacity (spatial key, box slot) pairs (the sort's
    // other buffer lies in the node array before the nodes are built), and
    // the boxes of the items taken, in item order.
    unsigned long long *keys;
    PickTreeItemBox *boxes;
    long long nodeCapacity, itemCapacity, keyCapacity, boxCapacity;
};

// Gives the box of item number item (lo <= hi on every axis); answers false
// to leave the item out of the tree. Asked once per item during a build.
typedef bool PickTreeBox(void *context, int item, double lo[3], double hi[3]);

// Builds the tree over the items 0 .. n - 1 that box takes, reusing the
// memory of the last build. Items close in space share leaves: they are
// ordered along a space-filling curve through their box centres, and each
// node splits its run where the curve leaves a cell (in halves where that
// would leave a side almost empty). n <= 0 gives an empty tree. Answers
// false when memory runs out or a box is not finite (the tree is then
// empty).
[[nodiscard]] bool buildPickTree(PickTree *tree, int n, PickTreeBox *box, void *context);
// Frees the tree and its kept memory; it becomes empty.
void freePickTree(PickTree *tree);

// Told of one item near the line; answers false to stop the query (the
// caller then cannot trust what it gathered).
typedef bool PickTreeVisit(void *context, int id);

// What a query did.
enum PickTreeQuery {
    kPickTreeComplete, // every item that the crossing test can hit was visited (perhaps others too)
    kPickTreeNoCull,   // the frame is not orthonormal: nothing visited, the caller tests every item
    kPickTreeStopped,  // visit answered false
};

// Visits every item whose box, rounded outward to float and widened by the
// margin, the line through o along Z meets, in no particular order.
PickTreeQuery queryPickTree(const PickTree *tree, const double X[3], const double Y[3], const double Z[3],
                            const double o[3], PickTreeVisit *visit, void *context);

#endif
