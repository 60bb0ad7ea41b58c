// Timing a build for `varnock-host run --timings`: the module's own time and
// the time spent in the host (the edit operation's calls, without the
// module's scan callbacks they make).
#pragma once

#include "vh_meshedit.h"

namespace vhsession {

// Host time gathered by a timed operation table.
struct OpTimer {
    double hostNs = 0;
};

// A copy of op whose every call runs op's and adds the time spent in the
// host to *timer; scan callbacks count as module time. Valid while the
// build of op runs; one timed build at a time.
VhMeshEditOp timedOps(const VhMeshEditOp &op, OpTimer *timer);

} // namespace vhsession
