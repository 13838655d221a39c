// SPDX-License-Identifier: MIT
#include "fileutil/same_file.h"

#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "fileutil/links.h"

namespace fileutil {
namespace {

namespace fs = std::filesystem;

// Decides whether two names mean one file, going from the strongest evidence to the weakest: the
// ids of the files themselves, then the last name together with the id of its folder, then the
// full paths compared as names. A later step is reached only when neither side has an id in the
// step before. An id pairs the device or volume with the file's number, because that number is
// unique only within its volume.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};

#ifdef _WIN32
std::optional<FileId> idOf(const fs::path& name) {
    // No access rights are asked for, as reading the id needs none; the backup flag lets folders
    // open too, which the comparison of folders relies on.
    HANDLE opened =
        CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool ok = GetFileInformationByHandle(opened, &information) != 0;
    CloseHandle(opened);
    if (!ok) return std::nullopt;
    return FileId{information.dwVolumeSerialNumber,
                  (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// Windows' file systems take names without regard to case.
bool sameName(const fs::path& first, const fs::path& second) {
    return CompareStringOrdinal(first.c_str(), -1, second.c_str(), -1, TRUE) == CSTR_EQUAL;
}
#else
std::optional<FileId> idOf(const fs::path& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(status.st_dev),
                  static_cast<std::uint64_t>(status.st_ino)};
}

bool sameName(const fs::path& first, const fs::path& second) { return first == second; }
#endif

fs::path folderOf(const fs::path& file) {
    // A bare name has an empty parent, which cannot be looked up: "a.txt" gives ".", and
    // "out/a.txt" gives "out".
    return file.parent_path().empty() ? fs::path(".") : file.parent_path();
}

}  // namespace

bool sameFile(const fs::path& first, const fs::path& second) {
    const std::optional<FileId> one = idOf(first);
    const std::optional<FileId> other = idOf(second);
    // An empty optional never equals a filled one, so a name with an id and a name without one are
    // different files.
    if (one || other) return one == other;
    // Neither exists yet: where each would be made, its links followed.
    fs::path firstTarget;
    fs::path secondTarget;
    if (!followLinks(first, &firstTarget, nullptr) || !followLinks(second, &secondTarget, nullptr))
        return false;
    if (!sameName(firstTarget.filename(), secondTarget.filename())) return false;
    const std::optional<FileId> firstFolder = idOf(folderOf(firstTarget));
    const std::optional<FileId> secondFolder = idOf(folderOf(secondTarget));
    if (firstFolder || secondFolder) return firstFolder == secondFolder;
    // Folders not made yet either (a batch's output folder): by their names in full.
    std::error_code ignored;
    // The part of the path that exists is resolved and the rest is tidied as text, so "new/./a"
    // and "new/a" agree.
    return sameName(fs::weakly_canonical(fs::absolute(firstTarget, ignored), ignored),
                    fs::weakly_canonical(fs::absolute(secondTarget, ignored), ignored));
}

}  // namespace fileutil
