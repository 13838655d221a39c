#include "refhost/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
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
#include <unistd.h>
#endif

#include "refhost/format_text.h"

namespace refhost::detail {
namespace {

std::atomic<unsigned> temporaryCounter{0};

#ifdef _WIN32
using ProcessId = unsigned long;
ProcessId processId() { return GetCurrentProcessId(); }

std::string lastErrorText(const char* step) {
    return formatText("%s failed (Windows error %lu)", step, GetLastError());
}

bool writeAndFlush(const std::filesystem::path& temporary, std::string_view contents,
                   std::string* error) {
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = lastErrorText("creating the new file");
        return false;
    }
    DWORD written = 0;
    bool ok =
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size();
    if (!ok) *error = lastErrorText("writing the new file");
    if (ok && !FlushFileBuffers(file)) {
        *error = lastErrorText("flushing the new file");
        ok = false;
    }
    CloseHandle(file);
    return ok;
}

bool renameOver(const std::filesystem::path& temporary, const std::filesystem::path& file,
                std::string* error) {
    if (MoveFileExW(temporary.c_str(), file.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    *error = lastErrorText("renaming the new file over the old");
    return false;
}
#else
using ProcessId = long;
ProcessId processId() { return static_cast<long>(getpid()); }

std::string errnoText(const char* step) {
    return formatText("%s failed: %s", step, std::strerror(errno));
}

bool writeAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = write(descriptor, contents.data(), contents.size());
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
    if (ok && fsync(descriptor) != 0) {
        *error = errnoText("flushing the new file");
        ok = false;
    }
    if (close(descriptor) != 0 && ok) {
        *error = errnoText("closing the new file");
        ok = false;
    }
    return ok;
}

bool renameOver(const std::filesystem::path& temporary, const std::filesystem::path& file,
                std::string* error) {
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        *error = errnoText("renaming the new file over the old");
        return false;
    }
    // The rename itself lasts once the folder is flushed.
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return true;
}
#endif

}  // namespace

bool replaceFileAtomically(const std::filesystem::path& file, std::string_view contents,
                           std::string* error) {
    std::string reason;
    // Beside the file, so that the rename stays within one file system; named after the
    // process so that two hosts saving at once never share one.
    std::filesystem::path temporary = file;
    temporary +=
        formatText(".new-%ld-%u", static_cast<long>(processId()), temporaryCounter.fetch_add(1));
    bool ok = writeAndFlush(temporary, contents, &reason) && renameOver(temporary, file, &reason);
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        if (error != nullptr) *error = reason;
    }
    return ok;
}

bool readWholeFile(const std::filesystem::path& file, std::string& contents, bool& missing,
                   std::string* error) {
    std::error_code status;
    missing = !std::filesystem::exists(file, status);
    if (missing) {
        if (error != nullptr) *error = "no such file";
        return false;
    }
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

}  // namespace refhost::detail
