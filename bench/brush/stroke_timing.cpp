/*
 * Times a brush tool's strokes by wrapping its callbacks and accumulating wall time into the
 * global `strokeSplit`. `timedServer` saves the real server in file-scope pointers and returns a
 * copy whose activation, once the real one succeeds, swaps the record's build, down, move and up
 * callbacks for timed forwarders. Each build made while `wrapOps` is set gets a copied operation
 * table whose scan, point-move, layer and done entries are replaced by timers that call the host's
 * originals through `realOp`. Because all of this is file-scope state, `timedServer` must run
 * before the tool activates.
 */
#include "stroke_timing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vhbench {

StrokeSplit strokeSplit;

// A double count of nanoseconds keeps fractions, so sums over many short calls are not truncated.
double nsSince(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

// Resident memory of the process in bytes (0 when unknown).
double residentBytes()
{
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
    // For example, "VmRSS:   2048 kB" gives 2048 * 1024 = 2,097,152 bytes.
    return kb * 1024;
}

namespace {

ScanTiming scanTiming = ScanTiming::HostShare;
const VhMeshEditOp *realOp = nullptr;
const vhost::Server *realServer = nullptr;
const char *(*realBuild)(void *, VhMeshEditOp *) = nullptr;
int (*realDown)(void *, VhToolEvent *) = nullptr;
void (*realMove)(void *, VhToolEvent *) = nullptr;
void (*realUp)(void *, VhToolEvent *) = nullptr;

int timedDown(void *inst, VhToolEvent *event)
{
    Clock::time_point t0 = Clock::now();
    int r = realDown(inst, event);
    strokeSplit.callbackNs += nsSince(t0);
    return r;
}
void timedMove(void *inst, VhToolEvent *event)
{
    Clock::time_point t0 = Clock::now();
    realMove(inst, event);
    strokeSplit.callbackNs += nsSince(t0);
}
void timedUp(void *inst, VhToolEvent *event)
{
    Clock::time_point t0 = Clock::now();
    realUp(inst, event);
    strokeSplit.callbackNs += nsSince(t0);
}

int emptyPolyCallback(void *, const VhPolygonInfo *) { return 0; }
int emptyPointCallback(void *, const VhPointInfo *) { return 0; }

// A scan with the tool's callback, then the same scan with an empty one:
// the second is the host's own share of the first.
int hostSharePolyScan(VhEditState s, VhPolyScanFunc *f, void *d, int layers)
{
    // The tool's own scan is returned but not timed here. Because this runs inside the build,
    // buildNs also includes the extra empty scan.
    int r = realOp->polyScan(s, f, d, layers);
    Clock::time_point t0 = Clock::now();
    realOp->polyScan(s, emptyPolyCallback, nullptr, layers);
    strokeSplit.scanNs += nsSince(t0);
    return r;
}
int hostSharePointScan(VhEditState s, VhPointScanFunc *f, void *d, int layers)
{
    int r = realOp->pointScan(s, f, d, layers);
    Clock::time_point t0 = Clock::now();
    realOp->pointScan(s, emptyPointCallback, nullptr, layers);
    strokeSplit.scanNs += nsSince(t0);
    return r;
}
int wholePolyScan(VhEditState s, VhPolyScanFunc *f, void *d, int layers)
{
    Clock::time_point t0 = Clock::now();
    int r = realOp->polyScan(s, f, d, layers);
    strokeSplit.scanNs += nsSince(t0);
    return r;
}
int timedPointMove(VhEditState s, VhPointID id, const double pos[3])
{
    Clock::time_point t0 = Clock::now();
    int r = realOp->pointMove(s, id, pos);
    strokeSplit.writeNs += nsSince(t0);
    // Counts every pointMove call, whatever it returns.
    strokeSplit.writes++;
    return r;
}
int timedSetLayer(VhEditState s, int layer)
{
    Clock::time_point t0 = Clock::now();
    int r = realOp->setLayer(s, layer);
    strokeSplit.writeNs += nsSince(t0);
    return r;
}
void timedDone(VhEditState s, int error, int mode)
{
    Clock::time_point t0 = Clock::now();
    realOp->done(s, error, mode);
    strokeSplit.writeNs += nsSince(t0);
}

const char *timedBuild(void *inst, VhMeshEditOp *edit)
{
    // A local copy leaves the host's table untouched, so `realOp` still points at the unwrapped
    // functions.
    VhMeshEditOp op = *edit;
    if (strokeSplit.wrapOps) {
        realOp = edit;
        if (scanTiming == ScanTiming::HostShare) {
            op.polyScan = hostSharePolyScan;
            op.pointScan = hostSharePointScan;
        } else {
            // In this mode pointScan keeps the host's function.
            op.polyScan = wholePolyScan;
        }
        op.pointMove = timedPointMove;
        op.setLayer = timedSetLayer;
        op.done = timedDone;
    }
    Clock::time_point t0 = Clock::now();
    const char *r = realBuild(inst, strokeSplit.wrapOps ? &op : edit);
    strokeSplit.buildNs += nsSince(t0);
    return r;
}

int timedActivate(int version, VhGlobalFunc *global, void *local, void *serverData)
{
    int r = realServer->activate(version, global, local, serverData);
    VhMeshEditToolRecord *record = static_cast<VhMeshEditToolRecord *>(local);
    // Only a successful activation that supplies a build callback is wrapped. `record->tool` must
    // then be valid, since its callbacks are read and replaced.
    if (r == VH_AFUNC_OK && record->build) {
        realBuild = record->build;
        record->build = timedBuild;
        realDown = record->tool->down;
        realMove = record->tool->move;
        realUp = record->tool->up;
        record->tool->down = timedDown;
        record->tool->move = timedMove;
        record->tool->up = timedUp;
    }
    return r;
}

} // namespace

vhost::Server timedServer(const vhost::Server *real, ScanTiming scans)
{
    realServer = real;
    scanTiming = scans;
    // All other server entries are copied unchanged.
    vhost::Server server = *real;
    server.activate = timedActivate;
    return server;
}

} // namespace vhbench
