// SPDX-License-Identifier: MIT
// Windows' device names (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 and the like),
// which name a device in every folder, whatever extension follows: "aux.bmp" is the
// device AUX, not a file.
#pragma once

#include <filesystem>
#include <string>

namespace fileutil {

// The device a file name names on Windows ("AUX"), or empty for a name that is a file's.
// A pure test of the name, the same on every system.
std::string windowsDeviceName(const std::filesystem::path& file);

// "names the device AUX (Windows' device names are ...)": why such a name is no file's,
// to follow the name in a message.
std::string deviceNameReason(const std::string& device);

}  // namespace fileutil
