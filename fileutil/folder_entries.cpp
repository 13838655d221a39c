// SPDX-License-Identifier: MIT
#include "fileutil/folder_entries.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fileutil {

namespace fs = std::filesystem;

#ifdef _WIN32

fs::path longPath(const fs::path& path) {
    std::wstring text = path.native();
    if (text.rfind(L"\\\\?\\", 0) == 0) return path;
    std::error_code failed;
    const fs::path whole = fs::absolute(path, failed);
    if (!failed) text = whole.lexically_normal().native();
    for (wchar_t& c : text) {
        if (c == L'/') c = L'\\';
    }
    if (text.rfind(L"\\\\?\\", 0) == 0) return fs::path(text);
    if (text.rfind(L"\\\\", 0) == 0) return fs::path(L"\\\\?\\UNC\\" + text.substr(2));
    return fs::path(L"\\\\?\\" + text);
}

bool readFolder(const fs::path& folder, std::vector<FolderEntry>* entries,
                std::error_code* failed) {
    *failed = {};
    std::wstring pattern = longPath(folder).native();
    if (pattern.empty() || pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return true;  // a drive's empty root
        *failed = std::error_code(static_cast<int>(code), std::system_category());
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        FolderEntry entry;
        entry.path = folder / name;
        const DWORD attributes = found.dwFileAttributes;
        entry.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FolderEntry::Kind::folder
                     : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? FolderEntry::Kind::other
                                                                  : FolderEntry::Kind::file;
        entries->push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        *failed = std::error_code(static_cast<int>(code), std::system_category());
        return false;
    }
    return true;
}

#else

fs::path longPath(const fs::path& path) { return path; }

bool readFolder(const fs::path& folder, std::vector<FolderEntry>* entries,
                std::error_code* failed) {
    *failed = {};
    for (fs::directory_iterator it(folder, *failed), end; !*failed && it != end;
         it.increment(*failed)) {
        std::error_code ignored;
        FolderEntry entry;
        entry.path = it->path();
        entry.link = it->is_symlink(ignored);
        entry.kind = it->is_directory(ignored)      ? FolderEntry::Kind::folder
                     : it->is_regular_file(ignored) ? FolderEntry::Kind::file
                                                    : FolderEntry::Kind::other;
        entries->push_back(std::move(entry));
    }
    return !*failed;
}

#endif

}  // namespace fileutil
