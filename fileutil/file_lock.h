// An exclusive lock between processes on a file that they read, change and rewrite: a
// lock file beside it, made only when no other exists (create-exclusive), removed when
// the change is done. A lock file left by a process that was killed stays until someone
// removes it, as the message says.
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
    std::filesystem::path lockFile_;
    bool held_ = false;
};

// The lock file of `file`.
std::filesystem::path lockFileFor(const std::filesystem::path& file);

}  // namespace fileutil
