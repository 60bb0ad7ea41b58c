// The pick tree (see pick_tree.h).
#include "core/touch/pick_tree.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

#include "core/geom/vec3.h"

namespace {

using vec::dot3;

struct Builder {
    PickTree *tree;
    const double (*lo)[3];
    const double (*hi)[3];
    const int *ids;
    double (*centre)[3]; // per input item
    int *order;          // input items, rearranged into leaves
};

bool finiteBox(const double lo[3], const double hi[3])
{
    for (int k = 0; k < 3; ++k)
        if (!isfinite(lo[k]) || !isfinite(hi[k])) return false;
    return true;
}

// Builds the subtree over order[begin..end) into node index `at`; answers
// the index of the next free node.
int buildNode(Builder &b, int at, int begin, int end)
{
    PickTreeNode &node = b.tree->nodes[at];
    double clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
        node.lo[k] = clo[k] = INFINITY;
        node.hi[k] = chi[k] = -INFINITY;
    }
    for (int i = begin; i < end; ++i) {
        const int item = b.order[i];
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = std::min(node.lo[k], b.lo[item][k]);
            node.hi[k] = std::max(node.hi[k], b.hi[item][k]);
            clo[k] = std::min(clo[k], b.centre[item][k]);
            chi[k] = std::max(chi[k], b.centre[item][k]);
        }
    }
    const int count = end - begin;
    if (count <= kPickTreeLeafItems) {
        node.first = begin;
        node.count = count;
        return at + 1;
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const int mid = begin + count / 2;
    const double(*centre)[3] = b.centre;
    std::nth_element(b.order + begin, b.order + mid, b.order + end,
                     [centre, axis](int p, int q) { return centre[p][axis] < centre[q][axis]; });
    node.count = 0;
    const int right = buildNode(b, at + 1, begin, mid);
    b.tree->nodes[at].first = right;
    return buildNode(b, right, mid, end);
}

bool orthonormal(const double X[3], const double Y[3], const double Z[3])
{
    const double tol = kPickTreeFrameTolerance;
    return fabs(dot3(X, X) - 1) <= tol && fabs(dot3(Y, Y) - 1) <= tol && fabs(dot3(Z, Z) - 1) <= tol &&
           fabs(dot3(X, Y)) <= tol && fabs(dot3(X, Z)) <= tol && fabs(dot3(Y, Z)) <= tol;
}

// Whether the line o + tZ (t any real) meets the node's box widened by margin.
bool lineMeetsBox(const PickTreeNode &node, const double o[3], const double Z[3], double margin)
{
    double tmin = -INFINITY, tmax = INFINITY;
    for (int k = 0; k < 3; ++k) {
        const double lo = node.lo[k] - margin, hi = node.hi[k] + margin;
        if (Z[k] == 0) {
            if (o[k] < lo || o[k] > hi) return false;
            continue;
        }
        double t1 = (lo - o[k]) / Z[k], t2 = (hi - o[k]) / Z[k];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    return true;
}

} // namespace

bool buildPickTree(PickTree *tree, const double (*lo)[3], const double (*hi)[3], const int *ids, int n)
{
    freePickTree(tree);
    if (n <= 0) return true;
    double extent = 0;
    for (int i = 0; i < n; ++i) {
        if (!finiteBox(lo[i], hi[i])) return false;
        for (int k = 0; k < 3; ++k) extent = std::max(extent, std::max(fabs(lo[i][k]), fabs(hi[i][k])));
    }
    // Leaves hold at least kPickTreeLeafItems / 2 items once split, so the
    // tree has fewer than n / 2 + 2 nodes.
    const size_t maxNodes = (size_t)n / (kPickTreeLeafItems / 2) * 2 + 2;
    Builder b = {tree, lo, hi, ids, nullptr, nullptr};
    b.centre = static_cast<double(*)[3]>(malloc(sizeof(double[3]) * (size_t)n));
    b.order = static_cast<int *>(malloc(sizeof(int) * (size_t)n));
    tree->nodes = static_cast<PickTreeNode *>(malloc(sizeof(PickTreeNode) * maxNodes));
    tree->items = static_cast<int *>(malloc(sizeof(int) * (size_t)n));
    if (!b.centre || !b.order || !tree->nodes || !tree->items) {
        free(b.centre);
        free(b.order);
        freePickTree(tree);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        b.order[i] = i;
        for (int k = 0; k < 3; ++k) b.centre[i][k] = 0.5 * lo[i][k] + 0.5 * hi[i][k];
    }
    tree->numNodes = buildNode(b, 0, 0, n);
    for (int i = 0; i < n; ++i) tree->items[i] = ids[b.order[i]];
    tree->numItems = n;
    tree->extent = extent;
    free(b.centre);
    free(b.order);
    return true;
}

void freePickTree(PickTree *tree)
{
    free(tree->nodes);
    free(tree->items);
    tree->nodes = nullptr;
    tree->items = nullptr;
    tree->numNodes = 0;
    tree->numItems = 0;
    tree->extent = 0;
}

PickTreeQuery queryPickTree(const PickTree *tree, const double X[3], const double Y[3], const double Z[3],
                            const double o[3], PickTreeVisit *visit, void *context)
{
    if (!orthonormal(X, Y, Z)) return kPickTreeNoCull;
    double reach = tree->extent;
    for (int k = 0; k < 3; ++k) {
        if (!isfinite(o[k])) return kPickTreeNoCull;
        reach = std::max(reach, fabs(o[k]));
    }
    if (tree->numNodes == 0) return kPickTreeComplete;
    const double margin = kPickTreeMargin * 2 * reach;
    int stack[kPickTreeMaxDepth + 1];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const PickTreeNode &node = tree->nodes[stack[--top]];
        if (!lineMeetsBox(node, o, Z, margin)) continue;
        if (node.count > 0) {
            for (int i = node.first; i < node.first + node.count; ++i)
                if (!visit(context, tree->items[i])) return kPickTreeStopped;
            continue;
        }
        const int at = (int)(&node - tree->nodes);
        stack[top++] = node.first;
        stack[top++] = at + 1;
    }
    return kPickTreeComplete;
}
