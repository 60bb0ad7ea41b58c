// The stand-in host's temporary folders (module copies, private settings
// folders). Each is named "varnock-KIND-PID-RANDOM" after the process that
// made it and, on POSIX systems, held under a lock on the folder for as long
// as that process keeps it. A run interrupted by SIGINT or SIGTERM removes
// its folders in the signal handler; the folders of a process that died
// otherwise are removed by the next run that starts (removeStaleTempFolders).
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <system_error>

#include "host/core/host.h"

namespace vhost {

namespace {

namespace fs = std::filesystem;

// Folders a run may hold at once (a session's settings folder and module
// copy, the checker's): more are made but left to the next start's clean-up
// when the run is interrupted.
constexpr int kTempSlots = 32;
// Longest path kept for the signal handler, which cannot allocate.
constexpr size_t kTempPathMax = 1024;
// Files a folder holds: the settings file, its temporary and one file the
// caller names (noteTempFile).
constexpr int kTempFiles = 3;
constexpr int kCallerFile = 2;

// One folder made by makeTempFolder. The handler reads a slot only while
// `used` is set; the paths are complete before it is set and the slot is
// cleared before they change.
struct TempSlot {
    volatile sig_atomic_t used;
    char folder[kTempPathMax];
    char files[kTempFiles][kTempPathMax];
    int lockFd; // POSIX: the open folder, locked; -1 when none
};

TempSlot tempSlots[kTempSlots];
std::mutex tempSlotsMutex; // between threads; the handler takes no lock

bool copyPath(char (&to)[kTempPathMax], const std::string &from)
{
    if (from.size() >= kTempPathMax) return false;
    memcpy(to, from.c_str(), from.size() + 1);
    return true;
}

void publish(TempSlot &slot, bool used)
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = used ? 1 : 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Registers a new folder and locks it; false when no slot is free or the
// path is too long for one.
bool registerFolder(const fs::path &folder)
{
    std::lock_guard<std::mutex> hold(tempSlotsMutex);
    for (TempSlot &slot : tempSlots) {
        if (slot.used) continue;
        if (!copyPath(slot.folder, folder.string()) ||
            !copyPath(slot.files[0], (folder / kSettingsFileName).string()) ||
            !copyPath(slot.files[1], (folder / kSettingsTemporaryName).string()))
            return false;
        slot.files[kCallerFile][0] = '\0';
        slot.lockFd = -1;
#ifndef _WIN32
        slot.lockFd = open(slot.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (slot.lockFd >= 0 && flock(slot.lockFd, LOCK_EX | LOCK_NB) != 0) {
            close(slot.lockFd);
            slot.lockFd = -1;
        }
#endif
        publish(slot, true);
        return true;
    }
    return false;
}

TempSlot *slotOf(const std::string &folder)
{
    for (TempSlot &slot : tempSlots)
        if (slot.used && folder == slot.folder) return &slot;
    return nullptr;
}

long currentProcessId()
{
#ifdef _WIN32
    return (long)GetCurrentProcessId();
#else
    return (long)getpid();
#endif
}

// Removes every registered folder with the files it is known to hold, then
// ends the process by the signal's default action. Only calls that are safe
// in a signal handler.
void removeTempFoldersOnSignal(int sig)
{
    for (TempSlot &slot : tempSlots) {
        if (!slot.used) continue;
        for (const char *file : slot.files) {
            if (!file[0]) continue;
#ifdef _WIN32
            remove(file);
#else
            unlink(file);
#endif
        }
#ifdef _WIN32
        _rmdir(slot.folder);
#else
        rmdir(slot.folder);
#endif
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

#ifndef _WIN32
// The process id in a name of makeTempFolder's pattern: "varnock-", a kind
// of lower-case letters and dashes, "-", the id, "-" and 16 hexadecimal
// digits; 0 for any other name.
long ownerOfTempName(const std::string &name)
{
    static const std::regex pattern("varnock-[a-z][a-z-]*-([0-9]{1,9})-[0-9a-f]{16}");
    std::smatch match;
    if (!std::regex_match(name, match, pattern)) return 0;
    return strtol(match[1].str().c_str(), nullptr, 10);
}

// Whether a process of this id is gone (one that exists but is another
// user's counts as alive).
bool processIsGone(long pid) { return kill((pid_t)pid, 0) != 0 && errno == ESRCH; }
#endif

} // namespace

std::string makeTempFolder(const std::string &prefix)
{
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return std::string();
    std::random_device seed;
    std::mt19937_64 pick((uint64_t(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[40];
        snprintf(digits, sizeof digits, "%ld-%016llx", currentProcessId(), (unsigned long long)pick());
        fs::path folder = tmp / (prefix + digits);
        // create_directory answers false when the name is taken already.
        if (fs::create_directory(folder, ec)) {
            registerFolder(folder);
            return folder.string();
        }
        if (ec) return std::string();
    }
    return std::string();
}

void noteTempFile(const std::string &file)
{
    std::lock_guard<std::mutex> hold(tempSlotsMutex);
    TempSlot *slot = slotOf(fs::path(file).parent_path().string());
    if (!slot) return;
    publish(*slot, false);
    if (!copyPath(slot->files[kCallerFile], file)) slot->files[kCallerFile][0] = '\0';
    publish(*slot, true);
}

void removeTempFolder(const std::string &folder)
{
    {
        std::lock_guard<std::mutex> hold(tempSlotsMutex);
        if (TempSlot *slot = slotOf(folder)) {
            publish(*slot, false);
#ifndef _WIN32
            if (slot->lockFd >= 0) close(slot->lockFd);
#endif
            slot->lockFd = -1;
        }
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

void removeTempFoldersOnSignals()
{
#ifdef _WIN32
    signal(SIGINT, removeTempFoldersOnSignal);
    signal(SIGTERM, removeTempFoldersOnSignal);
    signal(SIGBREAK, removeTempFoldersOnSignal);
#else
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = removeTempFoldersOnSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (int sig : {SIGINT, SIGTERM}) {
        // A signal ignored by whoever started the run stays ignored.
        struct sigaction before;
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
#endif
}

void removeStaleTempFolders()
{
#ifndef _WIN32
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return;
    fs::directory_iterator it(tmp, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path folder = it->path();
        const long pid = ownerOfTempName(folder.filename().string());
        if (pid <= 0 || !processIsGone(pid)) continue;
        // Only a real folder (opened without following a link) of this
        // user's that no process holds.
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // remove_all removes links inside as links, never what they name.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        close(fd);
    }
#endif
}

} // namespace vhost
