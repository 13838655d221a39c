// SPDX-License-Identifier: MIT
#include "tools/kohost/base/command_line.h"

#include <algorithm>
#include <cctype>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

#include "fileutil/folder_entries.h"
#include "fileutil/text_convert.h"

namespace kohost {
namespace {

#ifdef _WIN32
// Turns the command line into UTF-8 words, and such words into paths and back. On Windows the wide
// command line is fetched from the system and argc and argv are ignored; a word with a wildcard is
// replaced by its sorted matches, or kept when there are none. Elsewhere the words are argv's own.
// Of the two functions on names, nameOnDisk asks the Windows file system for the stored spelling,
// while sameFileKey makes a key for comparison from the text alone.
bool hasWildcard(const std::wstring& word) {
    return word.find_first_of(L"*?") != std::wstring::npos;
}

// The files that PATTERN names, sorted; none when it names none. The folder part of
// the pattern is kept, as the pattern gave it.
std::vector<std::wstring> expandWildcard(const std::wstring& pattern) {
    // For "pics\*.bmp" the cut is 4 and the folder "pics\", separator included, so a match "a.bmp"
    // becomes "pics\a.bmp"; the colon covers "c:*.bmp".
    const std::size_t cut = pattern.find_last_of(L"\\/:");
    const std::wstring folder = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
    if (hasWildcard(folder)) return {};  // as other Windows tools, only the last part
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    // The long-path form, so that a folder of 260 characters or more is read too.
    HANDLE search = FindFirstFileExW(fileutil::longPath(pattern).c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") found.push_back(folder + name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    // The search returns names in the file system's order; this ordinal compare ignores case and
    // does not depend on the locale.
    std::sort(found.begin(), found.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
    });
    return found;
}
#endif

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    std::vector<std::string> words;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return words;
    for (int i = 1; i < count; ++i) {
        const std::wstring word = wide[i];
        const std::vector<std::wstring> matches =
            word.empty() || word[0] == L'-' || !hasWildcard(word) ? std::vector<std::wstring>{}
                                                                  : expandWildcard(word);
        if (matches.empty()) {
            words.push_back(fileutil::toUtf8(word));  // a pattern that names nothing stays
        } else {
            for (const std::wstring& match : matches) words.push_back(fileutil::toUtf8(match));
        }
    }
    // The array and its strings are one block, so one call frees both, after the last use of wide.
    LocalFree(wide);
#else
    // With argc 0 the start is argv itself, giving an empty range instead of one that begins past
    // its end.
    words.assign(argv + std::min(argc, 1), argv + argc);
#endif
    return words;
}

std::filesystem::path pathFromText(const std::string& text) {
#ifdef _WIN32
    return std::filesystem::path(fileutil::fromUtf8(text));
#else
    return std::filesystem::path(text);
#endif
}

std::string pathText(const std::filesystem::path& path) { return fileutil::pathToUtf8(path); }

std::filesystem::path nameOnDisk(const std::filesystem::path& file) {
#ifdef _WIN32
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW(fileutil::longPath(file).c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return std::filesystem::path(entry.cFileName);
    }
#endif
    return file.filename();
}

std::filesystem::path::string_type sameFileKey(const std::filesystem::path& path) {
    // Purely textual: "a/../b.bmp" and "b.bmp" get one key, but a relative and an absolute path to
    // one file do not.
    std::filesystem::path::string_type key = path.lexically_normal().native();
#if defined(_WIN32)
    if (!key.empty()) CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
#elif defined(__APPLE__)
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    return key;
}

}  // namespace kohost
