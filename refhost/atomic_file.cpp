/*
 * Writes a file so that its name shows either the old contents or the complete new ones. The
 * contents go to a temporary file in the same folder, are flushed to disk, and only then take the
 * final name; a failure on the way removes the temporary file. The temporary's name carries the
 * writer's process id, which lets a later sweep of the folder delete what ended processes left
 * behind. The Windows and POSIX halves supply the same helpers, so the code after them is shared.
 */
#include "refhost/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "refhost/format_text.h"

namespace refhost {
namespace {

using detail::formatText;

// Tells apart the temporaries of one process: fetch_add hands concurrent writers different
// serials, even for the same target file.
std::atomic<unsigned> temporaryCounter{0};

#ifdef _WIN32
using ProcessId = unsigned long;
ProcessId processId() { return GetCurrentProcessId(); }

std::string lastErrorText(const char* step) {
    return formatText("%s failed (Windows error %lu)", step, GetLastError());
}

// CREATE_NEW fails when the name is taken, so an existing file is never written into. On failure
// the reason is left in *error, which must not be null here.
bool writeAndFlush(const std::filesystem::path& temporary, std::string_view contents,
                   std::string* error) {
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = lastErrorText("creating the new file");
        return false;
    }
    DWORD written = 0;
    // The cast cuts a size above 32 bits, and comparing with the full size then turns that into a
    // failure instead of a shortened file.
    bool ok =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size();
    if (!ok) *error = lastErrorText("writing the new file");
    if (ok && !FlushFileBuffers(file)) {
        *error = lastErrorText("flushing the new file");
        ok = false;
    }
    // Closed on success and failure alike: the file was opened without sharing, so it could be
    // neither renamed nor removed while this handle is open.
    CloseHandle(file);
    return ok;
}

bool moveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& file,
                   ExistingFile existing, std::string* error) {
    const DWORD replace = existing == ExistingFile::replace ? MOVEFILE_REPLACE_EXISTING : 0;
    // Write-through makes the call return only once the move has reached the disk. Without the
    // replace flag an existing target makes it fail.
    if (MoveFileExW(temporary.c_str(), file.c_str(), replace | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    *error = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS
                 ? std::string("it exists")
                 : lastErrorText("renaming the new file into place");
    return false;
}

bool processRuns(unsigned long process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) return false;
    DWORD code = 0;
    // A process that has ended can still be opened while others hold handles to it, so its exit
    // code decides.
    const bool running = GetExitCodeProcess(handle, &code) && code == STILL_ACTIVE;
    CloseHandle(handle);
    return running;
}
#else
using ProcessId = long;
ProcessId processId() { return static_cast<long>(getpid()); }

std::string errnoText(const char* step) {
    return formatText("%s failed: %s", step, std::strerror(errno));
}

// write() may take only part of the data: if 4096 of 10000 bytes go out, the view shrinks to the
// remaining 5904 and the loop goes on.
bool writeAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = write(descriptor, contents.data(), contents.size());
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool writeAndFlush(const std::filesystem::path& temporary, std::string_view contents,
                   std::string* error) {
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        *error = errnoText("creating the new file");
        return false;
    }
    bool ok = writeAll(descriptor, contents);
    if (!ok) *error = errnoText("writing the new file");
    // The flush has to come before the rename; otherwise a crash could leave the final name on
    // contents that never reached the disk.
    if (ok && fsync(descriptor) != 0) {
        *error = errnoText("flushing the new file");
        ok = false;
    }
    // close() can report a late write error. It counts only if nothing failed earlier, so that the
    // first reason is kept.
    if (close(descriptor) != 0 && ok) {
        *error = errnoText("closing the new file");
        ok = false;
    }
    return ok;
}

bool moveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& file,
                   ExistingFile existing, std::string* error) {
    if (existing == ExistingFile::replace) {
        if (std::rename(temporary.c_str(), file.c_str()) != 0) {
            *error = errnoText("renaming the new file over the old");
            return false;
        }
    } else {
        // A hard link fails when the name exists, so an existing file is never replaced.
        if (link(temporary.c_str(), file.c_str()) != 0) {
            *error = errno == EEXIST ? std::string("it exists")
                                     : errnoText("moving the new file into place");
            return false;
        }
        // Both names now refer to the same file, so dropping the temporary one leaves the contents
        // under the final name.
        unlink(temporary.c_str());
    }
    // The rename itself lasts once the folder is flushed.
    std::filesystem::path folder = file.parent_path();
    // A bare file name such as "a.bmp" has an empty parent path, which open() would reject.
    if (folder.empty()) folder = ".";
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are not reported, since the file already has its name.
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}

bool processRuns(unsigned long process) {
    // Signal 0 delivers nothing and only checks that the process exists; EPERM means it does but
    // may not be signalled by this user.
    return kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM;
}
#endif

constexpr char temporarySuffix[] = ".part";

// ".NAME.PID-SERIAL.part": hidden, plainly unfinished, and named after its writer so
// that two writers never share one and a stale one can be told from a live one.
std::filesystem::path temporaryFor(const std::filesystem::path& file) {
    // For "a.bmp", process 812 and serial 3 this gives ".a.bmp.812-3.part".
    const std::string name = formatText(".%s.%ld-%u%s", file.filename().string().c_str(),
                                        static_cast<long>(processId()),
                                        temporaryCounter.fetch_add(1), temporarySuffix);
    return file.parent_path() / name;
}

// The writer of a temporary file; 0 when the name is not one.
unsigned long temporaryOwner(const std::string& name) {
    const std::size_t suffix = sizeof temporarySuffix - 1;
    if (name.size() <= suffix + 1 || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, temporarySuffix) != 0) {
        return 0;
    }
    // The search starts just before the suffix, so in ".a.bmp.812-3.part" it finds the dot ahead
    // of 812, whatever dots the file's own name has.
    const std::size_t dot = name.rfind('.', name.size() - suffix - 1);
    // Dot 0 is the leading one, so the name has no NAME part, as in ".812-3.part".
    if (dot == std::string::npos || dot == 0) return 0;
    const char* digits = name.c_str() + dot + 1;
    char* end = nullptr;
    const unsigned long owner = std::strtoul(digits, &end, 10);
    // Needs at least one digit and then the dash; the serial after it is not checked.
    return end != digits && *end == '-' ? owner : 0;
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                         ExistingFile existing, std::string* error) {
    std::string reason;
    std::error_code ignored;
    // Saves writing contents that could not be kept. The file may still appear after this check,
    // so moveIntoPlace decides again.
    if (existing == ExistingFile::keep && std::filesystem::exists(file, ignored)) {
        if (error != nullptr) *error = "it exists";
        return false;
    }
    // Beside the file, so that the rename stays within one file system.
    const std::filesystem::path temporary = temporaryFor(file);
    const bool ok = writeAndFlush(temporary, contents, &reason) &&
                    moveIntoPlace(temporary, file, existing, &reason);
    if (!ok) {
        std::filesystem::remove(temporary, ignored);
        if (error != nullptr) *error = reason;
    }
    return ok;
}

bool isTemporaryName(const std::filesystem::path& file) {
    return temporaryOwner(file.filename().string()) != 0;
}

void removeStaleTemporaries(const std::filesystem::path& folder) {
    std::error_code failed;
    // With an error code passed, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
        const unsigned long owner = temporaryOwner(entry.path().filename().string());
        // Temporaries of running processes, this one included, may still be in use and are left
        // alone.
        if (owner != 0 && !processRuns(owner)) std::filesystem::remove(entry.path(), failed);
    }
}

namespace detail {

// Sets `missing` apart from the other failures, so that a caller can treat an absent file
// differently from an unreadable one.
bool readWholeFile(const std::filesystem::path& file, std::string& contents, bool& missing,
                   std::string* error) {
    std::error_code status;
    missing = !std::filesystem::exists(file, status);
    if (missing) {
        if (error != nullptr) *error = "no such file";
        return false;
    }
    // Binary mode keeps the bytes as they are, with no line-end conversion on Windows.
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        if (error != nullptr) *error = "cannot be opened";
        return false;
    }
    contents.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        if (error != nullptr) *error = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace detail
}  // namespace refhost
