/*
 * Times a mesh-edit operation table by routing each of its calls through wrappers that add wall
 * time spent in the host to an OpTimer, while time inside the module's scan callbacks is left out.
 * timedOps resets one global record, copies the table and replaces each non-null entry with a
 * wrapper. Plain calls go through Timed under an InHost guard. Scan calls also pass the module's
 * callback through hop, whose InModule guard pauses the host's clock. Because the record is
 * global, only one timed build can run at a time.
 */
#include "timed_ops.h"

#include <chrono>

namespace vhsession {
namespace {

using Clock = std::chrono::steady_clock;

// The build being timed: builds do not nest, so one record serves.
struct Timing {
    // The untimed table every wrapper forwards to; it must stay alive while the build runs.
    const VhMeshEditOp *real = nullptr;
    OpTimer *timer = nullptr;
    int depth = 0; // host calls under way (0 while the module runs)
    Clock::time_point since;
};
Timing g;

// Adds the time since `since` to the timer; it is reached only when depth falls to 0 or a callback
// begins.
void addSince() { g.timer->hostNs += std::chrono::duration<double, std::nano>(Clock::now() - g.since).count(); }

// The host's clock runs from the outermost host call's entry to its exit ...
struct InHost {
    InHost()
    {
        // Only the outermost host call starts the clock, so nested calls are not counted twice.
        if (g.depth++ == 0) g.since = Clock::now();
    }
    ~InHost()
    {
        if (--g.depth == 0) addSince();
    }
};

// ... and stops while a scan hands an element to the module.
struct InModule {
    int saved;
    InModule() : saved(g.depth)
    {
        // A depth of 0 means no host call is under way, so there is no clock to stop.
        if (saved) {
            addSince();
            // Zeroing the depth lets a host call made by the callback start the clock afresh as an
            // outermost call.
            g.depth = 0;
        }
    }
    ~InModule()
    {
        // On return to the scan, the host's depth comes back and its clock restarts.
        if (saved) {
            g.depth = saved;
            g.since = Clock::now();
        }
    }
};

template <auto Member>
struct Timed;

// Deducing R and A from the member's own pointer type turns each entry into a plain function with
// the entry's exact signature, so it can be stored in the table.
template <typename R, typename... A, R (*VhMeshEditOp::*Member)(A...)>
struct Timed<Member> {
    static R call(A... args)
    {
        InHost host;
        return (g.real->*Member)(args...);
    }
};

// Scans: the module's callback runs through a hop that stops the host's clock.
template <typename Func>
struct ScanHop {
    Func *fn;
    void *data;
};

// Handed to the real scan in place of the module's callback, with &h as its data.
template <typename Func, typename Item>
int hop(void *data, Item item)
{
    ScanHop<Func> *h = static_cast<ScanHop<Func> *>(data);
    InModule module;
    // The callback's result passes through unchanged, so a non-zero answer still stops the scan.
    return h->fn(h->data, item);
}

int timedPointScan(VhEditState s, VhPointScanFunc *fn, void *data, int layerSet)
{
    InHost host;
    ScanHop<VhPointScanFunc> h{fn, data};
    // A null callback stays null, so the real scan sees the same input it would without timing.
    return g.real->pointScan(s, fn ? hop<VhPointScanFunc, const VhPointInfo *> : nullptr, &h, layerSet);
}

int timedPolyScan(VhEditState s, VhPolyScanFunc *fn, void *data, int layerSet)
{
    InHost host;
    ScanHop<VhPolyScanFunc> h{fn, data};
    return g.real->polyScan(s, fn ? hop<VhPolyScanFunc, const VhPolygonInfo *> : nullptr, &h, layerSet);
}

int timedEdgeScan(VhEditState s, VhEdgeScanFunc *fn, void *data, int layerSet)
{
    InHost host;
    ScanHop<VhEdgeScanFunc> h{fn, data};
    return g.real->edgeScan(s, fn ? hop<VhEdgeScanFunc, const VhEdgeInfo *> : nullptr, &h, layerSet);
}

int timedFastPointScan(VhEditState s, VhFastPointScanFunc *fn, void *data, int layerSet, int selectedOnly)
{
    InHost host;
    ScanHop<VhFastPointScanFunc> h{fn, data};
    return g.real->fastPointScan(s, fn ? hop<VhFastPointScanFunc, VhPointID> : nullptr, &h, layerSet, selectedOnly);
}

int timedFastPolyScan(VhEditState s, VhFastPolyScanFunc *fn, void *data, int layerSet, int selectedOnly)
{
    InHost host;
    ScanHop<VhFastPolyScanFunc> h{fn, data};
    return g.real->fastPolyScan(s, fn ? hop<VhFastPolyScanFunc, VhPolygonID> : nullptr, &h, layerSet, selectedOnly);
}

} // namespace

VhMeshEditOp timedOps(const VhMeshEditOp &op, OpTimer *timer)
{
    // Resetting clears the depth and timer left by an earlier build.
    g = Timing();
    g.real = &op;
    g.timer = timer;
    // Copying keeps `state` and every null entry as they are.
    VhMeshEditOp t = op;
#define VARNOCK_TIMED(name)                                                                                            \
    if (op.name) t.name = Timed<&VhMeshEditOp::name>::call
    VARNOCK_TIMED(done);
    VARNOCK_TIMED(pointCount);
    VARNOCK_TIMED(polyCount);
    VARNOCK_TIMED(pointInfo);
    VARNOCK_TIMED(polyInfo);
    VARNOCK_TIMED(polyNormal);
    VARNOCK_TIMED(pointPos);
    VARNOCK_TIMED(addPoint);
    VARNOCK_TIMED(addIPoint);
    VARNOCK_TIMED(addPoly);
    VARNOCK_TIMED(remPoint);
    VARNOCK_TIMED(remPoly);
    VARNOCK_TIMED(pointMove);
    VARNOCK_TIMED(polyPoints);
    VARNOCK_TIMED(polySetTag);
    VARNOCK_TIMED(polyGetTag);
    VARNOCK_TIMED(selectVMap);
    VARNOCK_TIMED(pointVGet);
    VARNOCK_TIMED(pointVPGet);
    VARNOCK_TIMED(pointVPSet);
    VARNOCK_TIMED(pointVSet);
    VARNOCK_TIMED(pointVSetCurrent);
    VARNOCK_TIMED(vMapLookup);
    VARNOCK_TIMED(vMapExists);
    VARNOCK_TIMED(edgePolys);
    VARNOCK_TIMED(pointEdges);
    VARNOCK_TIMED(polyPointList);
    VARNOCK_TIMED(edgePoint1);
    VARNOCK_TIMED(edgePoint2);
    VARNOCK_TIMED(pointLayer);
    VARNOCK_TIMED(polyLayer);
    VARNOCK_TIMED(edgeLayer);
    VARNOCK_TIMED(setLayer);
    VARNOCK_TIMED(polyUserData);
#undef VARNOCK_TIMED
    // Scans get their own wrappers because their callback must be wrapped as well.
    if (op.pointScan) t.pointScan = timedPointScan;
    if (op.polyScan) t.polyScan = timedPolyScan;
    if (op.edgeScan) t.edgeScan = timedEdgeScan;
    if (op.fastPointScan) t.fastPointScan = timedFastPointScan;
    if (op.fastPolyScan) t.fastPolyScan = timedFastPolyScan;
    return t;
}

} // namespace vhsession
