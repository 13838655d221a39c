// SPDX-License-Identifier: MIT
// An exclusive lock between processes on a file that they read, change and rewrite: a
// lock file beside it, holding the process id and host name of its holder, and removed
// when the change is done. It is made whole under a name of its own and then linked (on
// Windows, renamed) to the lock's name, which fails when another exists, so nobody sees a
// lock file without its holder. The holder also keeps the lock file open under a lock of
// the system's (flock on Linux; on Windows a handle that shares no writing), which the
// system lets go when the holder ends in any way. A lock file whose holder is gone (no
// process holds it open, and its process, on this host, no longer runs or was killed and
// not yet reaped, or it was left empty where the file system could not make it whole) is
// taken over in place; any other lock file is waited for and then named in the message.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace fileutil {

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on `file` ("FILE.lock" beside it), waiting at most `wait` while
    // another process holds it; false with the reason.
    bool acquire(const std::filesystem::path& file, std::chrono::milliseconds wait,
                 std::string* error);

private:
    void release();
    std::filesystem::path lockFile_;
    long slot_ = -1;  // in the table of locks in hand
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// The lock file of `file`.
std::filesystem::path lockFileFor(const std::filesystem::path& file);

// Where a taken-over lock is told, as one line ("took over ... which no longer runs");
// without a handler it is not told.
void setLockNoteHandler(void (*handler)(const std::string& note));

// Removes the lock files this process holds. Safe in a signal handler (and a console
// control handler on Windows), for a process about to end.
void removeLocksInHand();

}  // namespace fileutil
