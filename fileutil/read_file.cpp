// SPDX-License-Identifier: MIT
#include "fileutil/read_file.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fileutil/device_names.h"
#include "fileutil/file_kind.h"
#include "fileutil/system_error.h"

namespace fileutil {
namespace {

using Kind = ReadFailure::Kind;

// Reads a regular file whole through one open, with separate branches for Windows and other
// systems that keep the same order: open, check the kind, compare the size with the limit, then
// read. Kind and size are taken from the opened object, not looked up again by name, so a name
// that is replaced meanwhile does not change what was checked. Each refusal returns through fail,
// which fills in the failure and gives the false that is passed on, while Opened closes the handle
// or descriptor on every way out.
bool fail(ReadFailure* failure, Kind kind, std::string why = {}) {
    failure->kind = kind;
    failure->why = std::move(why);
    return false;
}

#ifdef _WIN32
// Owns the handle. Copying is deleted because two copies would both close it.
class Opened {
public:
    explicit Opened(HANDLE handle) : handle_(handle) {}
    ~Opened() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};
#else
class Opened {
public:
    explicit Opened(int descriptor) : descriptor_(descriptor) {}
    ~Opened() {
        // A failed open leaves -1 here, which must not be closed.
        if (descriptor_ >= 0) close(descriptor_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

#endif

}  // namespace

bool readRegularFile(const std::filesystem::path& file, std::uintmax_t limit,
                     std::vector<std::uint8_t>* bytes, ReadFailure* failure) {
    *failure = {};
#ifdef _WIN32
    if (const std::string device = windowsDeviceName(file); !device.empty()) {
        return fail(failure, Kind::notRegular, "the device " + device);
    }
    // Folders open only with backup semantics; they are named as folders below.
    Opened opened(CreateFileW(file.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (opened.get() == INVALID_HANDLE_VALUE) {
        // Taken before any other call can replace the thread's last error. A missing folder on the
        // way to the file counts as a missing file too.
        const DWORD code = GetLastError();
        const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return fail(failure, missing ? Kind::missing : Kind::cannotOpen, systemErrorText(code));
    }
    switch (GetFileType(opened.get())) {
        case FILE_TYPE_DISK: break;
        case FILE_TYPE_CHAR:
            return fail(failure, Kind::notRegular, kindText(FileKind::characterDevice));
        case FILE_TYPE_PIPE: return fail(failure, Kind::notRegular, kindText(FileKind::fifo));
        default: return fail(failure, Kind::notRegular, kindText(FileKind::other));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(opened.get(), &information)) {
        // The text is built before the destructor of Opened runs, so closing the handle cannot
        // change the error it describes.
        return fail(failure, Kind::cannotRead, lastSystemErrorText());
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(failure, Kind::folder);
    }
    // The size comes as two 32-bit halves, and the high one is widened before the shift: high 1
    // and low 0 give 4294967296 bytes.
    const std::uint64_t size =
        (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    // Checked before the resize, so an oversized file costs no memory; a file of exactly the limit
    // is accepted.
    if (size > limit) return fail(failure, Kind::tooLarge);
    bytes->resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        // ReadFile counts in 32 bits, so one call asks for at most 1 GiB; a file of 3 GiB takes
        // three calls or more.
        const DWORD chunk =
            static_cast<DWORD>(std::min<std::size_t>(bytes->size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(opened.get(), bytes->data() + done, chunk, &got, nullptr)) {
            return fail(failure, Kind::cannotRead, lastSystemErrorText());
        }
        if (got == 0) break;  // shorter than it was a moment ago
        done += got;
    }
    // Cut to what was really read. A file that grew meanwhile is read only up to the size first
    // seen.
    bytes->resize(done);
    return true;
#else
    // Without waiting: a FIFO opens at once and is then named, rather than wait for a
    // writer.
    Opened opened(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (opened.get() < 0) {
        // Saved first, since the stat below may overwrite errno.
        const int code = errno;
        struct stat named {};
        // A socket cannot be opened at all; it is named as what it is.
        if (code == ENXIO && stat(file.c_str(), &named) == 0) {
            return fail(failure, Kind::notRegular, kindText(kindOfMode(named.st_mode)));
        }
        return fail(failure, code == ENOENT ? Kind::missing : Kind::cannotOpen,
                    systemErrorText(static_cast<unsigned long>(code)));
    }
    struct stat status {};
    if (fstat(opened.get(), &status) != 0) {
        return fail(failure, Kind::cannotRead, lastSystemErrorText());
    }
    if (S_ISDIR(status.st_mode)) return fail(failure, Kind::folder);
    if (!S_ISREG(status.st_mode))
        return fail(failure, Kind::notRegular, kindText(kindOfMode(status.st_mode)));
    if (static_cast<std::uintmax_t>(status.st_size) > limit) return fail(failure, Kind::tooLarge);
    bytes->resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = read(opened.get(), bytes->data() + done, bytes->size() - done);
        // A signal came before any byte was read; the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        // The vector still has its full size here with only the first part filled, so after false
        // its contents mean nothing.
        if (got < 0) return fail(failure, Kind::cannotRead, lastSystemErrorText());
        if (got == 0) break;  // shorter than it was a moment ago
        done += static_cast<std::size_t>(got);
    }
    bytes->resize(done);
    return true;
#endif
}

}  // namespace fileutil
