// SPDX-License-Identifier: MIT
#include "fileutil/device_names.h"

#include <cctype>

#include "fileutil/text_convert.h"

namespace fileutil {

std::string windowsDeviceName(const std::filesystem::path& file) {
    // The part before the first dot names the device, without the spaces and dots that
    // Windows drops from the end of a name.
    std::string stem = pathToUtf8(file.filename());
    stem = stem.substr(0, stem.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::string upper;
    for (const char c : stem)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
        if (upper == name) return upper;
    }
    // COM and LPT with a digit, or a superscript 1, 2 or 3 (in UTF-8).
    if (upper.size() >= 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0)) {
        const std::string number = upper.substr(3);
        if ((number.size() == 1 && std::isdigit(static_cast<unsigned char>(number[0]))) ||
            number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3") {
            return upper.substr(0, 3) + stem.substr(3);
        }
    }
    return {};
}

std::string deviceNameReason(const std::string& device) {
    return "names the device " + device +
           " (Windows' device names are CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9, "
           "whatever follows the dot)";
}

}  // namespace fileutil
