// The pick tree (see pick_tree.h).
#include "core/touch/pick_tree.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "core/geom/vec3.h"

namespace {

using vec::dot3;

// Keys are (curve position << 32) | box slot; slots follow the item
// order, so a sort by key keeps items of one curve position in ascending
// order.
constexpr int kKeyItemBits = 32;
constexpr unsigned long long kKeyItemMask = 0xffffffffull;
// Digits of the key's radix sort: kKeyDigitBits bits each, over the curve
// position's 3 * kPickTreeKeyBits bits.
constexpr int kKeyDigitBits = 10;
constexpr int kKeyDigits = (3 * kPickTreeKeyBits + kKeyDigitBits - 1) / kKeyDigitBits;

struct Builder {
    PickTree *tree;
    const unsigned long long *keys; // sorted, one per slot of tree->items
};

// Below this depth a node splits where its items' curve positions first
// differ; from it on, in halves by count, which ends within 31 more levels.
constexpr int kRadixSplitDepth = kPickTreeMaxDepth - 33;

// Where to split items [begin, end) (more than kPickTreeLeafItems): at the
// first item whose curve position has the highest bit in which the range's
// first and last positions differ set, so that each half is a cell of the
// curve; in halves by count when the positions are equal, the depth is
// large, or a side would hold fewer than half a leaf.
int splitAt(const Builder &b, int begin, int end, int depth)
{
    const int half = begin + (end - begin) / 2;
    const unsigned long long first = b.keys[begin] >> kKeyItemBits, last = b.keys[end - 1] >> kKeyItemBits;
    if (first == last || depth >= kRadixSplitDepth) return half;
    int bit = 63;
    while (!(((first ^ last) >> bit) & 1)) --bit;
    int lo = begin, hi = end - 1; // the first item with the bit set lies in (lo, hi]
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (((b.keys[mid] >> kKeyItemBits) >> bit) & 1)
            hi = mid;
        else
            lo = mid;
    }
    if (hi - begin < kPickTreeLeafItems / 2 || end - hi < kPickTreeLeafItems / 2) return half;
    return hi;
}

// The largest float not above x, and the smallest not below it.
float floatBelow(double x)
{
    float f = (float)x;
    if ((double)f > x) f = nextafterf(f, -INFINITY);
    return f;
}
float floatAbove(double x)
{
    float f = (float)x;
    if ((double)f < x) f = nextafterf(f, INFINITY);
    return f;
}

bool finiteBox(const double lo[3], const double hi[3])
{
    for (int k = 0; k < 3; ++k)
        if (!isfinite(lo[k]) || !isfinite(hi[k])) return false;
    return true;
}

// The bits of v (below 2^kPickTreeKeyBits) spread to every third bit: bit
// b moves to bit 3b, in four shift-and-mask steps.
static_assert(kPickTreeKeyBits == 10, "spreadBits spreads 10 bits");
unsigned long long spreadBits(unsigned v)
{
    unsigned long long x = v & 0x3ffu;
    x = (x | x << 16) & 0x30000ffull;
    x = (x | x << 8) & 0x300f00full;
    x = (x | x << 4) & 0x30c30c3ull;
    x = (x | x << 2) & 0x9249249ull;
    return x;
}

// Position of a box centre (0.5 lo + 0.5 hi) on a Z-order curve through the centres' range
// [clo, chi]: each coordinate quantized to kPickTreeKeyBits bits, the bits
// interleaved.
unsigned long long curveKey(const double centre[3], const double clo[3], const double chi[3])
{
    const unsigned top = (1u << kPickTreeKeyBits) - 1;
    unsigned long long key = 0;
    for (int k = 0; k < 3; ++k) {
        const double c = centre[k];
        const double span = chi[k] - clo[k];
        unsigned q = 0;
        if (span > 0) {
            const double f = (c - clo[k]) / span * top;
            q = !(f > 0) ? 0 : f >= top ? top : (unsigned)f; // not a number: 0
        }
        key |= spreadBits(q) << k;
    }
    return key;
}

// Sorts keys[0..n) by their curve position, keeping the item order within
// one position (least significant digit first, each pass stable), with
// spare[0..n) as the other buffer. Answers the buffer that holds the result.
unsigned long long *sortKeys(unsigned long long *keys, unsigned long long *spare, long long n)
{
    unsigned long long *from = keys, *to = spare;
    for (int d = 0; d < kKeyDigits; ++d) {
        const int shift = kKeyItemBits + d * kKeyDigitBits;
        long long count[(1 << kKeyDigitBits) + 1] = {};
        for (long long i = 0; i < n; ++i) ++count[((from[i] >> shift) & ((1u << kKeyDigitBits) - 1)) + 1];
        for (int b = 0; b < (1 << kKeyDigitBits); ++b) count[b + 1] += count[b];
        for (long long i = 0; i < n; ++i) to[count[(from[i] >> shift) & ((1u << kKeyDigitBits) - 1)]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

// Builds the subtree over tree->items[begin..end) into node index `at` at
// the given depth; answers the index of the next free node.
int buildNode(Builder &b, int at, int begin, int end, int depth)
{
    PickTreeNode &node = b.tree->nodes[at];
    const int count = end - begin;
    if (count <= kPickTreeLeafItems) {
        for (int k = 0; k < 3; ++k) {
            node.lo[k] = INFINITY;
            node.hi[k] = -INFINITY;
        }
        for (int i = begin; i < end; ++i) {
            const PickTreeItemBox &box = b.tree->boxes[b.keys[i] & kKeyItemMask];
            for (int k = 0; k < 3; ++k) {
                node.lo[k] = std::min(node.lo[k], (double)box.lo[k]);
                node.hi[k] = std::max(node.hi[k], (double)box.hi[k]);
            }
        }
        node.first = begin;
        node.count = count;
        return at + 1;
    }
    const int mid = splitAt(b, begin, end, depth);
    node.count = 0;
    const int right = buildNode(b, at + 1, begin, mid, depth + 1);
    const int next = buildNode(b, right, mid, end, depth + 1);
    PickTreeNode &whole = b.tree->nodes[at];
    const PickTreeNode &l = b.tree->nodes[at + 1], &r = b.tree->nodes[right];
    whole.first = right;
    for (int k = 0; k < 3; ++k) {
        whole.lo[k] = std::min(l.lo[k], r.lo[k]);
        whole.hi[k] = std::max(l.hi[k], r.hi[k]);
    }
    return next;
}

template <typename T>
[[nodiscard]] bool reserveTreeArray(T *&array, long long &capacity, long long needed)
{
    if (needed <= capacity && array) return true;
    T *fresh = static_cast<T *>(malloc(sizeof(T) * (size_t)(needed > 0 ? needed : 1)));
    if (!fresh) return false;
    free(array);
    array = fresh;
    capacity = needed;
    return true;
}

// Empties the tree, keeping its memory.
void emptyTree(PickTree *tree)
{
    tree->numNodes = 0;
    tree->numItems = 0;
    tree->extent = 0;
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

bool buildPickTree(PickTree *tree, int n, PickTreeBox *box, void *context)
{
    emptyTree(tree);
    if (n <= 0) return true;
    // Leaves hold at least kPickTreeLeafItems / 2 items once split, so the
    // tree over m <= n items has fewer than m / 2 + 2 nodes. Until the nodes
    // are built their array holds the box centres (24 bytes an item in at
    // least 32), so that each box is asked for once: the centres give the
    // keys, and the boxes kept in float give the leaves' boxes; once the
    // keys are made, the same memory is the sort's other buffer, so the
    // build touches no fresh memory for it.
    const long long maxNodes = (long long)n / (kPickTreeLeafItems / 2) * 2 + 2;
    static_assert(sizeof(PickTreeNode) * 2 >= sizeof(double) * 3 * (kPickTreeLeafItems / 2),
                  "the node array holds a centre per item");
    static_assert(sizeof(double) * 3 >= sizeof(unsigned long long), "the centres' memory holds a key per item");
    if (!reserveTreeArray(tree->nodes, tree->nodeCapacity, maxNodes) ||
        !reserveTreeArray(tree->keys, tree->keyCapacity, (long long)n) ||
        !reserveTreeArray(tree->boxes, tree->boxCapacity, (long long)n)) {
        freePickTree(tree);
        return false;
    }
    unsigned char *centres = reinterpret_cast<unsigned char *>(tree->nodes);
    double extent = 0, clo[3], chi[3];
    for (int k = 0; k < 3; ++k) {
        clo[k] = INFINITY;
        chi[k] = -INFINITY;
    }
    int m = 0;
    for (int i = 0; i < n; ++i) {
        double lo[3], hi[3], c[3];
        if (!box(context, i, lo, hi)) continue;
        if (!finiteBox(lo, hi)) return false;
        for (int k = 0; k < 3; ++k) {
            extent = std::max(extent, std::max(fabs(lo[k]), fabs(hi[k])));
            c[k] = 0.5 * lo[k] + 0.5 * hi[k];
            clo[k] = std::min(clo[k], c[k]);
            chi[k] = std::max(chi[k], c[k]);
        }
        memcpy(centres + sizeof c * (size_t)m, c, sizeof c);
        PickTreeItemBox &kept = tree->boxes[m];
        for (int k = 0; k < 3; ++k) {
            kept.lo[k] = floatBelow(lo[k]);
            kept.hi[k] = floatAbove(hi[k]);
        }
        kept.item = i;
        tree->keys[m] = (unsigned long long)(unsigned)m;
        ++m;
    }
    if (m == 0) {
        tree->extent = extent;
        return true;
    }
    if (!reserveTreeArray(tree->items, tree->itemCapacity, m)) {
        freePickTree(tree);
        return false;
    }
    for (int at = 0; at < m; ++at) {
        double c[3];
        memcpy(c, centres + sizeof c * (size_t)at, sizeof c);
        tree->keys[at] |= curveKey(c, clo, chi) << kKeyItemBits;
    }
    // The centres are spent: their memory is the sort's spare buffer. The
    // sorted keys go back to the key array, since the nodes are built over
    // that memory while the keys are read.
    unsigned long long *spare = reinterpret_cast<unsigned long long *>(tree->nodes);
    const unsigned long long *sorted = sortKeys(tree->keys, spare, m);
    if (sorted != tree->keys) memcpy(tree->keys, sorted, sizeof(unsigned long long) * (size_t)m);
    for (int i = 0; i < m; ++i) tree->items[i] = tree->boxes[tree->keys[i] & kKeyItemMask].item;
    Builder b = {tree, tree->keys};
    tree->numNodes = buildNode(b, 0, 0, m, 0);
    tree->numItems = m;
    tree->extent = extent;
    return true;
}

void freePickTree(PickTree *tree)
{
    free(tree->nodes);
    free(tree->items);
    free(tree->keys);
    free(tree->boxes);
    *tree = PickTree{};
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
