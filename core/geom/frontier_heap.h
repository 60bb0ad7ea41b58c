// Frontier of a best-first walk over a mesh (the smoothing engine's surface
// walk, the Slide tool's weight walks).
//
// The walks are specified with a linked list kept in decreasing key order
// from head to tail, whose tail is taken next. Two walks differ in where an
// entry goes among entries of its own key when it enters (or, after its key
// dropped, moves on):
//   - oldest first (the smoothing engine's walk): in front of the first
//     entry, counted from the head, whose key is not greater than its own,
//     so that among equal keys the entry that entered (or last moved) first
//     is taken first;
//   - newest first (Grab's walk): behind every entry of its own key, so
//     that among equal keys the entry that entered (or last moved) last is
//     taken first.
// A binary heap ordered by the key and then by an entry counter (ascending
// for oldest first, descending for newest first), where moving on counts as
// entering again, yields exactly the same entries in the same order, at a
// logarithmic cost per operation instead of a linear one.
//
// A node type used with these templates has the fields
//   double key; unsigned long long order; int heapIndex;
// which the functions below own (heapIndex is -1 once the node left).
#ifndef VARNOCK_CORE_FRONTIER_HEAP_H
#define VARNOCK_CORE_FRONTIER_HEAP_H

#include <cstdlib>

// Which entry of equal keys a frontier yields first.
enum FrontierTies : int {
    kFrontierOldestFirst = 0, // the entry that entered (or last moved) first
    kFrontierNewestFirst = 1, // the entry that entered (or last moved) last
};

// Heap storage, plain data (zeroed: empty, nothing allocated, oldest first).
struct FrontierHeap {
    void **items;               // the queued nodes, heap-ordered
    int size;                   // nodes queued
    int capacity;               // room in items
    unsigned long long counter; // entries made so far
    FrontierTies ties;          // tie rule among equal keys; kept by frontierClear and frontierFree
};

namespace frontier_detail {

template <class Node>
bool precedes(const FrontierHeap *h, const Node *a, const Node *b)
{
    if (a->key != b->key) return a->key < b->key;
    return h->ties == kFrontierNewestFirst ? a->order > b->order : a->order < b->order;
}

template <class Node>
Node *at(const FrontierHeap *h, int i)
{
    return static_cast<Node *>(h->items[i]);
}

template <class Node>
void place(FrontierHeap *h, int i, Node *n)
{
    h->items[i] = n;
    n->heapIndex = i;
}

template <class Node>
void siftUp(FrontierHeap *h, int i)
{
    Node *n = at<Node>(h, i);
    while (i > 0) {
        int parent = (i - 1) / 2;
        Node *p = at<Node>(h, parent);
        if (!precedes(h, n, p)) break;
        place(h, i, p);
        i = parent;
    }
    place(h, i, n);
}

template <class Node>
void siftDown(FrontierHeap *h, int i)
{
    Node *n = at<Node>(h, i);
    for (;;) {
        int l = 2 * i + 1, r = l + 1, m = i;
        Node *best = n;
        if (l < h->size && precedes(h, at<Node>(h, l), best)) m = l, best = at<Node>(h, l);
        if (r < h->size && precedes(h, at<Node>(h, r), best)) m = r, best = at<Node>(h, r);
        if (m == i) break;
        place(h, i, best);
        i = m;
    }
    place(h, i, n);
}

} // namespace frontier_detail

// Queues a node that is not queued with the given key. The array grows
// geometrically from initialCapacity (at least 16). Returns 0 when memory
// runs out (nothing queued), else 1.
template <class Node>
int frontierPush(FrontierHeap *h, Node *n, double key, int initialCapacity = 16)
{
    if (h->size == h->capacity) {
        long cap = h->capacity ? 2L * h->capacity : (initialCapacity > 16 ? initialCapacity : 16);
        if (cap > 0x3fffffffL) return 0;
        void **items = static_cast<void **>(std::realloc(h->items, sizeof(void *) * cap));
        if (!items) return 0;
        h->items = items;
        h->capacity = (int)cap;
    }
    n->key = key;
    n->order = ++h->counter;
    frontier_detail::place(h, h->size++, n);
    frontier_detail::siftUp<Node>(h, n->heapIndex);
    return 1;
}

// A queued node's key drops to key (not above its current one): it moves on
// as if it entered again.
template <class Node>
void frontierLower(FrontierHeap *h, Node *n, double key)
{
    n->key = key;
    n->order = ++h->counter;
    frontier_detail::siftUp<Node>(h, n->heapIndex);
}

// Takes the node of the smallest key (among equals, the earliest or the
// latest entry by the frontier's tie rule), or null when it is empty.
template <class Node>
Node *frontierPop(FrontierHeap *h)
{
    if (h->size == 0) return nullptr;
    Node *top = frontier_detail::at<Node>(h, 0);
    if (--h->size > 0) {
        frontier_detail::place(h, 0, frontier_detail::at<Node>(h, h->size));
        frontier_detail::siftDown<Node>(h, 0);
    }
    top->heapIndex = -1;
    return top;
}

// Empties the frontier, keeping its array.
inline void frontierClear(FrontierHeap *h) { h->size = 0; }

// Sets the tie rule of an empty frontier.
inline void frontierSetTies(FrontierHeap *h, FrontierTies ties) { h->ties = ties; }

// Frees the array; the heap is then as zeroed but for its tie rule.
inline void frontierFree(FrontierHeap *h)
{
    std::free(h->items);
    FrontierTies ties = h->ties;
    *h = FrontierHeap{};
    h->ties = ties;
}

#endif
