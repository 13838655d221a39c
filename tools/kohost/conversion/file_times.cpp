// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/file_times.h"

#include "fileutil/folder_entries.h"
#include "fileutil/system_error.h"

namespace kohost {

// The output is touched only once the input's time has been read. Both calls report into `failed`,
// so the one test after them covers a failed read as well as a failed write.
bool copyModificationTime(const std::filesystem::path& input, const std::filesystem::path& output,
                          std::string* error) {
    std::error_code failed;
    const auto time = std::filesystem::last_write_time(fileutil::longPath(input), failed);
    if (!failed) std::filesystem::last_write_time(fileutil::longPath(output), time, failed);
    if (failed) {
        *error = "cannot give it the input's modification time: " + fileutil::errorCodeText(failed);
        return false;
    }
    return true;
}

}  // namespace kohost
