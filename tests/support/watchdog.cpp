// The watchdog thread.
#include "watchdog.h"

#include <stdio.h>
#include <stdlib.h>

namespace vhtest {

Watchdog::Watchdog() : thread_([this] { watch(); }) {}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so the watcher cannot miss it between checking stopping_ and starting
        // its wait.
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined so the thread never outlives the members it reads.
    thread_.join();
}

void Watchdog::arm(const std::string &label, int seconds)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        label_ = label;
        seconds_ = seconds;
        armed_ = true;
        // The new generation ends a pending wait_until early, and the watcher then waits again for
        // the new deadline.
        ++generation_;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    }
    wake_.notify_all();
}

void Watchdog::disarm()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
        ++generation_;
    }
    wake_.notify_all();
}

void Watchdog::watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (!armed_) {
            // Unarmed, it waits with no timeout; any wakeup loops back and rereads the state.
            wake_.wait(lock);
            continue;
        }
        unsigned long generation = generation_;
        // True means stopping, disarmed or re-armed, so the loop rereads the state. False means
        // this arming reached its deadline.
        if (wake_.wait_until(lock, deadline_, [&] { return stopping_ || generation_ != generation; })) continue;
        fprintf(stderr, "\nWATCHDOG: %s did not finish within %d s; aborting.\n", label_.c_str(), seconds_);
        fflush(stderr);
        // Ends the whole process, since a hung test cannot be unwound from this thread.
        abort();
    }
}

} // namespace vhtest
