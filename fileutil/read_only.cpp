// SPDX-License-Identifier: MIT
#include "fileutil/read_only.h"

#ifdef _WIN32
#include <windows.h>

#include "fileutil/folder_entries.h"
#endif

namespace fileutil {

// On Windows the attribute is looked up through longPath, and a lookup that fails counts as not
// read-only; on other systems the answer is false.
bool isReadOnlyFile(const std::filesystem::path& file) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(longPath(file).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    (void)file;
    return false;
#endif
}

}  // namespace fileutil
