// SPDX-License-Identifier: MIT
#include "fileutil/file_lock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fileutil/format_text.h"
#include "fileutil/process.h"
#include "fileutil/system_error.h"
#include "fileutil/text_convert.h"

namespace fileutil {
namespace {

namespace fs = std::filesystem;

enum class Attempt { taken, held, failed };

void (*noteHandler)(const std::string&) = nullptr;

// What a lock file says of its holder: "PID HOST".
std::string ownerText() { return formatText("%lu %s\n", currentProcessId(), hostName().c_str()); }

// A lock file is made whole under a name of its own and then given the lock's name, so
// that nobody sees it empty. Where the file system cannot do that, it is written in the
// moment after it is made; one still empty after this was left by a process that ended
// in that moment.
constexpr auto emptyLockAge = std::chrono::seconds(2);

// The name a lock file is made under before it takes the lock's name: this process's
// own, and new for each attempt.
fs::path makingName(const fs::path& lock) {
    static std::atomic<unsigned> attempts{0};
    fs::path making = lock;
    making += formatText(".%lu-%u.new", currentProcessId(), attempts.fetch_add(1));
    return making;
}

// True when the text names a process of this host that no longer runs; a text that
// names no process of this host (one of another kind) is never stale.
bool namesGoneProcess(const std::string& text, unsigned long* process) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || id == 0 || *end != ' ') return false;
    std::string host = end + 1;
    while (!host.empty() && (host.back() == '\n' || host.back() == '\r')) host.pop_back();
    *process = id;
    return !host.empty() && host == hostName() && !processRuns(id);
}

// Locks in hand, for removeLocksInHand: a slot is 0 when free, 1 while it is filled in,
// 2 while it holds a lock. A signal handler acts only on a slot that holds one.
constexpr std::size_t heldSlotCount = 8;
constexpr std::size_t heldNameChars = 4096;
struct HeldLock {
    std::atomic<int> state{0};
#ifdef _WIN32
    HANDLE handle = INVALID_HANDLE_VALUE;
#else
    char name[heldNameChars];
#endif
};
static_assert(std::atomic<int>::is_always_lock_free);
HeldLock heldLocks[heldSlotCount];

#ifdef _WIN32
using Opened = HANDLE;
const Opened notOpened = INVALID_HANDLE_VALUE;

// A holder keeps its lock file open for writing and shares no writing, so that nobody
// else can open it to take it over while it lives; deletion is shared, so that the
// holder's own removal works from any thread.
constexpr DWORD holderAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
constexpr DWORD holderSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

bool writeOwner(HANDLE file) {
    const std::string owner = ownerText();
    DWORD written = 0;
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(file) &&
           WriteFile(file, owner.data(), static_cast<DWORD>(owner.size()), &written, nullptr) &&
           written == owner.size();
}

// Removes the lock file held open as `file`, then lets it go.
void removeHeld(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(file);
}

bool isBusy(DWORD code) {
    // A lock file being removed by its holder refuses access for a moment.
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
           code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

// Where the lock's name can be given to a whole file: made, written and renamed without
// replacing anything. Anything but a lock that exists meanwhile leaves it to the direct
// creation.
Attempt tryCreateWhole(const fs::path& lock, Opened* opened) {
    const fs::path making = makingName(lock);
    HANDLE file = CreateFileW(making.c_str(), holderAccess, holderSharing, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Attempt::failed;
    const std::wstring& name = lock.native();
    std::vector<unsigned char> record(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), rename->FileNameLength);
    if (writeOwner(file) && SetFileInformationByHandle(file, FileRenameInfo, rename,
                                                       static_cast<DWORD>(record.size()))) {
        *opened = file;
        return Attempt::taken;
    }
    const DWORD code = GetLastError();
    removeHeld(file);
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? Attempt::held
                                                                     : Attempt::failed;
}

Attempt tryCreate(const fs::path& lock, Opened* opened, std::string* reason) {
    const Attempt whole = tryCreateWhole(lock, opened);
    if (whole != Attempt::failed) return whole;
    HANDLE file = CreateFileW(lock.c_str(), holderAccess, holderSharing, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        writeOwner(file);
        *opened = file;
        return Attempt::taken;
    }
    if (isBusy(GetLastError())) return Attempt::held;
    *reason = "creating the lock file failed: " + lastSystemErrorText();
    return Attempt::failed;
}

// The lock file as it is now: opened as a holder would open it, which succeeds only
// when nobody holds it open; then taken over if its process is gone.
Attempt tryTakeOver(const fs::path& lock, Opened* opened, unsigned long* former) {
    HANDLE file = CreateFileW(lock.c_str(), holderAccess, holderSharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Attempt::held;
    char text[512] = {};
    DWORD got = 0;
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    FILETIME written{}, now{};
    GetFileTime(file, nullptr, nullptr, &written);
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {  // of 100 ns
        return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    const bool leftEmpty =
        got == 0 && ticks(now) > ticks(written) + 10000000ull * emptyLockAge.count();
    if (!(leftEmpty || namesGoneProcess(std::string(text, got), former)) || !writeOwner(file)) {
        CloseHandle(file);
        return Attempt::held;
    }
    *opened = file;
    return Attempt::taken;
}
#else
using Opened = int;
constexpr Opened notOpened = -1;

bool writeOwner(int descriptor) {
    const std::string owner = ownerText();
    return ftruncate(descriptor, 0) == 0 &&
           pwrite(descriptor, owner.data(), owner.size(), 0) == static_cast<ssize_t>(owner.size());
}

// Where the lock's name can be given to a whole file: made under a name of this
// process's own, locked and written, then linked to the lock's name, which fails when the
// name exists. Anything but a lock that exists meanwhile (a file system without links, a
// folder that cannot be written) leaves it to the direct creation.
Attempt tryCreateWhole(const fs::path& lock, Opened* opened) {
    const fs::path making = makingName(lock);
    const int descriptor = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return Attempt::failed;
    // Nobody else knows the file yet, so its system lock is free.
    while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {}
    const bool linked = writeOwner(descriptor) && link(making.c_str(), lock.c_str()) == 0;
    const int why = errno;
    unlink(making.c_str());
    if (linked) {
        *opened = descriptor;
        return Attempt::taken;
    }
    close(descriptor);
    return why == EEXIST ? Attempt::held : Attempt::failed;
}

Attempt tryCreate(const fs::path& lock, Opened* opened, std::string* reason) {
    const Attempt whole = tryCreateWhole(lock, opened);
    if (whole != Attempt::failed) return whole;
    const int descriptor = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST) return Attempt::held;
        *reason = "creating the lock file failed: " + lastSystemErrorText();
        return Attempt::failed;
    }
    // The file is new, so only a process looking at it for a moment holds its lock.
    while (flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {}
    writeOwner(descriptor);
    *opened = descriptor;
    return Attempt::taken;
}

// True when the lock file open as `descriptor` is one whose holder is gone: its system
// lock is free (only a holder that ended lets it go), it is still the file under the
// lock's name, and its process, on this host, no longer runs.
bool isStale(int descriptor, const fs::path& lock, unsigned long* former) {
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) return false;
    struct stat opened {};
    struct stat named {};
    if (fstat(descriptor, &opened) != 0 || lstat(lock.c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        return false;  // removed or replaced meanwhile: try again
    }
    char text[512];
    const ssize_t got = pread(descriptor, text, sizeof text - 1, 0);
    if (got == 0) return std::time(nullptr) > opened.st_mtime + emptyLockAge.count();
    return got > 0 && namesGoneProcess(std::string(text, static_cast<std::size_t>(got)), former);
}

// Takes over a stale lock file in place, keeping its system lock.
Attempt tryTakeOver(const fs::path& lock, Opened* opened, unsigned long* former) {
    const int descriptor = open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return Attempt::held;
    if (isStale(descriptor, lock, former) && writeOwner(descriptor)) {
        *opened = descriptor;
        return Attempt::taken;
    }
    close(descriptor);
    return Attempt::held;
}
#endif

}  // namespace

fs::path lockFileFor(const fs::path& file) {
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

void setLockNoteHandler(void (*handler)(const std::string& note)) { noteHandler = handler; }

bool FileLock::acquire(const fs::path& file, std::chrono::milliseconds wait, std::string* error) {
    release();
    const fs::path lock = lockFileFor(file);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause(1);
    std::string reason;
    Opened opened = notOpened;
    unsigned long former = 0;
    for (;;) {
        Attempt attempt = tryCreate(lock, &opened, &reason);
        if (attempt == Attempt::held) {
            former = 0;
            attempt = tryTakeOver(lock, &opened, &former);
            if (attempt == Attempt::taken && noteHandler != nullptr) {
                noteHandler(former != 0 ? formatText("took over the lock %s, left by process %lu, "
                                                     "which no longer runs",
                                                     pathToUtf8(lock).c_str(), former)
                                        : formatText("took over the lock %s, left empty by a "
                                                     "process that ended as it made it",
                                                     pathToUtf8(lock).c_str()));
            }
        }
        if (attempt == Attempt::failed) {
            if (error != nullptr) *error = reason;
            return false;
        }
        if (attempt == Attempt::taken) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            if (error != nullptr) {
                *error = formatText(
                    "it is locked: %s has existed for over %lld ms; another process may be "
                    "changing it. If none is, remove that file",
                    pathToUtf8(lock).c_str(), static_cast<long long>(wait.count()));
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
    lockFile_ = lock;
#ifdef _WIN32
    handle_ = opened;
#else
    descriptor_ = opened;
#endif
    // Noted for removeLocksInHand; a lock past the table, or with a longer name, is
    // left to the next taker's look at its process.
    const auto& name = lock.native();
    for (std::size_t i = 0; i < heldSlotCount; ++i) {
        int expected = 0;
        if (!heldLocks[i].state.compare_exchange_strong(expected, 1)) continue;
#ifdef _WIN32
        heldLocks[i].handle = opened;
#else
        if (name.size() >= heldNameChars) {
            heldLocks[i].state.store(0);
            break;
        }
        std::copy(name.begin(), name.end(), heldLocks[i].name);
        heldLocks[i].name[name.size()] = 0;
#endif
        heldLocks[i].state.store(2);
        slot_ = static_cast<long>(i);
        break;
    }
    (void)name;
    return true;
}

void FileLock::release() {
    // Out of the table first: a signal from here on leaves the lock file to the next
    // taker rather than remove a file that may no longer be this process's.
    if (slot_ >= 0) heldLocks[slot_].state.store(0);
    slot_ = -1;
#ifdef _WIN32
    if (handle_ != nullptr) removeHeld(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (descriptor_ >= 0) {
        // Removed while its system lock is held, so that nobody takes over a file that
        // is about to go; a taker that opened it meanwhile finds another file or none
        // under the name, and tries again.
        std::error_code ignored;
        fs::remove(lockFile_, ignored);
        close(descriptor_);
    }
    descriptor_ = -1;
#endif
}

FileLock::~FileLock() { release(); }

void removeLocksInHand() {
    for (HeldLock& slot : heldLocks) {
        if (slot.state.load() != 2) continue;
#ifdef _WIN32
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(slot.handle, FileDispositionInfo, &disposition,
                                   sizeof disposition);
#else
        unlink(slot.name);
#endif
    }
}

}  // namespace fileutil
