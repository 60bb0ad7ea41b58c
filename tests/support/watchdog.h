// A hang detector for long-running test steps: while armed, a background
// thread waits for the step to finish and, when it does not finish in
// time, prints what was running and aborts the process. It never measures
// speed: the limit is far beyond any sound step.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vhtest {

class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // Starts watching a step named `label`; aborts with the label when
    // disarm is not called within `seconds`. Arming again replaces the step.
    void arm(const std::string &label, int seconds);
    void disarm();

private:
    void watch();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::string label_;
    int seconds_ = 0;
    bool armed_ = false;
    bool stopping_ = false;
    unsigned long generation_ = 0; // bumped by every arm and disarm
    std::chrono::steady_clock::time_point deadline_;
    // Declared last: the thread starts once every field above is set.
    std::thread thread_;
};

// Arms a watchdog for the lifetime of a scope.
class WatchdogScope {
public:
    WatchdogScope(Watchdog &dog, const std::string &label, int seconds) : dog_(dog) { dog_.arm(label, seconds); }
    ~WatchdogScope() { dog_.disarm(); }
    WatchdogScope(const WatchdogScope &) = delete;
    WatchdogScope &operator=(const WatchdogScope &) = delete;

private:
    Watchdog &dog_;
};

} // namespace vhtest
