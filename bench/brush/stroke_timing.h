// Timing of a brush tool's strokes through the stand-in host, split between
// the module and the host: a server whose activation wraps the tool's build,
// down, move and up callbacks and, while `strokeSplit.wrapOps` is set, the
// host operations the build calls, adding each one's wall time to
// `strokeSplit`.
#pragma once

#include <chrono>

#include "host/core/host.h"

namespace vhbench {

using Clock = std::chrono::steady_clock;

// Nanoseconds since t0.
double nsSince(Clock::time_point t0);

// Resident memory of the process in bytes (0 when unknown).
double residentBytes();

// Time spent in the build callback and in the host operations it calls.
struct StrokeSplit {
    bool wrapOps = false; // wrap the host operations of the next builds
    double buildNs = 0, scanNs = 0, writeNs = 0;
    double callbackNs = 0; // down, move and up
    double writes = 0;     // points moved
};
extern StrokeSplit strokeSplit;

// How a build's scans count in scanNs.
enum class ScanTiming {
    // Each point and polygon scan runs again with a callback that does
    // nothing, outside the other figures: scanNs is the host's own share.
    HostShare,
    // Each polygon scan is timed whole, the tool's callbacks included;
    // point scans are not wrapped.
    WholePolyScan,
};

// A copy of `real` whose activation installs the timing wrappers. One
// timed server at a time: a later call replaces the earlier one's target.
vhost::Server timedServer(const vhost::Server *real, ScanTiming scans);

} // namespace vhbench
