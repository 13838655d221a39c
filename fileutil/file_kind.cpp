// SPDX-License-Identifier: MIT
#include "fileutil/file_kind.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>

#include "fileutil/device_names.h"
#else
#include <sys/stat.h>
#endif

namespace fileutil {

std::string kindText(FileKind kind) {
    switch (kind) {
        case FileKind::missing: return "missing";
        case FileKind::regular: return "a regular file";
        case FileKind::folder: return "a folder";
        case FileKind::characterDevice: return "a character device";
        case FileKind::blockDevice: return "a block device";
#ifdef _WIN32
        case FileKind::fifo: return "a pipe";
#else
        case FileKind::fifo: return "a FIFO (named pipe)";
#endif
        case FileKind::socket: return "a socket";
        case FileKind::other: break;
    }
    return "not a regular file";
}

#ifdef _WIN32
FileKind fileKindOf(const std::filesystem::path& file) {
    if (!windowsDeviceName(file).empty()) return FileKind::characterDevice;
    // No access asked: the kind is all that is wanted, and a pipe's other end is not
    // disturbed. Folders open only with backup semantics.
    HANDLE opened =
        CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return FileKind::missing;
        // A file another process holds without sharing is still a file by its attributes.
        const DWORD attributes = GetFileAttributesW(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::other;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
    }
    FileKind kind = FileKind::other;
    switch (GetFileType(opened)) {
        case FILE_TYPE_DISK: {
            BY_HANDLE_FILE_INFORMATION information{};
            if (GetFileInformationByHandle(opened, &information)) {
                kind = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? FileKind::folder
                           : FileKind::regular;
            }
            break;
        }
        case FILE_TYPE_CHAR: kind = FileKind::characterDevice; break;
        case FILE_TYPE_PIPE: kind = FileKind::fifo; break;
        default: break;
    }
    CloseHandle(opened);
    return kind;
}
#else
FileKind kindOfMode(unsigned mode) {
    if (S_ISREG(mode)) return FileKind::regular;
    if (S_ISDIR(mode)) return FileKind::folder;
    if (S_ISCHR(mode)) return FileKind::characterDevice;
    if (S_ISBLK(mode)) return FileKind::blockDevice;
    if (S_ISFIFO(mode)) return FileKind::fifo;
    if (S_ISSOCK(mode)) return FileKind::socket;
    return FileKind::other;
}

FileKind fileKindOf(const std::filesystem::path& file) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileKind::missing : FileKind::other;
    }
    return kindOfMode(status.st_mode);
}
#endif

}  // namespace fileutil
