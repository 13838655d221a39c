#include "fileutil/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"

namespace fileutil {
namespace {

enum class Attempt { taken, held, failed };

// One try at making the lock file; `reason` says why it failed otherwise.
Attempt tryCreate(const std::filesystem::path& lock, std::string* reason) {
#ifdef _WIN32
    HANDLE file = CreateFileW(lock.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const std::string owner = formatText("%lu\n", GetCurrentProcessId());
        DWORD written = 0;
        WriteFile(file, owner.data(), static_cast<DWORD>(owner.size()), &written, nullptr);
        CloseHandle(file);
        return Attempt::taken;
    }
    const DWORD code = GetLastError();
    // A lock file being removed by its owner refuses access for a moment.
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS || code == ERROR_ACCESS_DENIED ||
        code == ERROR_SHARING_VIOLATION) {
        return Attempt::held;
    }
    *reason = formatText("creating the lock file failed (Windows error %lu)", code);
    return Attempt::failed;
#else
    const int descriptor = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        const std::string owner = formatText("%ld\n", static_cast<long>(getpid()));
        [[maybe_unused]] const ssize_t written = write(descriptor, owner.data(), owner.size());
        close(descriptor);
        return Attempt::taken;
    }
    if (errno == EEXIST) return Attempt::held;
    *reason = formatText("creating the lock file failed: %s", std::strerror(errno));
    return Attempt::failed;
#endif
}

}  // namespace

std::filesystem::path lockFileFor(const std::filesystem::path& file) {
    std::filesystem::path lock = file;
    lock += ".lock";
    return lock;
}

bool FileLock::acquire(const std::filesystem::path& file, std::chrono::milliseconds wait,
                       std::string* error) {
    const std::filesystem::path lock = lockFileFor(file);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause(1);
    std::string reason;
    for (;;) {
        switch (tryCreate(lock, &reason)) {
            case Attempt::taken:
                lockFile_ = lock;
                held_ = true;
                return true;
            case Attempt::failed:
                if (error != nullptr) *error = reason;
                return false;
            case Attempt::held: break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
    if (error != nullptr) {
        *error = formatText(
            "it is locked: %s has existed for over %lld ms; another process may be changing "
            "it. If none is, remove that file",
            pathToUtf8(lock).c_str(), static_cast<long long>(wait.count()));
    }
    return false;
}

FileLock::~FileLock() {
    if (!held_) return;
    std::error_code ignored;
    std::filesystem::remove(lockFile_, ignored);
}

}  // namespace fileutil
