// SPDX-License-Identifier: MIT
#include "fileutil/links.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "fileutil/system_error.h"

namespace fileutil {

namespace fs = std::filesystem;

#ifdef _WIN32
// Windows keeps a link as a reparse point tagged as one; other reparse points (a cloud
// file's placeholder) are files as they stand. The system follows the whole chain when
// the link is opened, and names the file it ends at.
bool followLinks(const fs::path& path, fs::path* target, std::string* error) {
    *target = path;
    WIN32_FIND_DATAW entry;
    HANDLE search =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return true;  // nothing there yet
    FindClose(search);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        entry.dwReserved0 != IO_REPARSE_TAG_SYMLINK) {
        return true;
    }
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error != nullptr) {
            *error = "it is a symbolic link that cannot be followed: " + lastSystemErrorText();
        }
        return false;
    }
    wchar_t name[32768];
    const DWORD length = GetFinalPathNameByHandleW(file, name, 32768, FILE_NAME_NORMALIZED);
    const std::string why = lastSystemErrorText();
    CloseHandle(file);
    if (length == 0 || length >= 32768) {
        if (error != nullptr) *error = "its symbolic link cannot be followed: " + why;
        return false;
    }
    *target = fs::path(std::wstring(name, length));
    return true;
}
#else
bool followLinks(const fs::path& path, fs::path* target, std::string* error) {
    // As the system itself, which gives up after 40 links.
    constexpr int mostLinks = 40;
    fs::path at = path;
    for (int links = 0;; ++links) {
        std::error_code failed;
        if (!fs::is_symlink(fs::symlink_status(at, failed))) break;
        if (links == mostLinks) {
            if (error != nullptr) *error = "it is a chain of more than 40 symbolic links";
            return false;
        }
        const fs::path next = fs::read_symlink(at, failed);
        if (failed) {
            if (error != nullptr) *error = "its link cannot be read: " + errorCodeText(failed);
            return false;
        }
        // A relative link is relative to the folder that holds it.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    // Not normalised: ".." after a folder that is itself a link is not lexical.
    *target = at;
    return true;
}
#endif

}  // namespace fileutil
