#include "fileutil/links.h"

#include <system_error>

#include "fileutil/system_error.h"

namespace fileutil {

namespace fs = std::filesystem;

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

}  // namespace fileutil
