// SPDX-License-Identifier: MIT
// Windows' device names, whatever extension follows, and the names that only look so.
#include "fileutil/device_names.h"

#include <gtest/gtest.h>

namespace fileutil {
namespace {

TEST(DeviceNamesTest, DeviceNamesWhateverFollowsTheDot) {
    struct Case {
        const char* name;
        const char* device;  // empty: a file's name
    };
    const Case cases[] = {
        {"aux.bmp", "AUX"},        {"COM1.bmp", "COM1"}, {"con.bmp", "CON"},
        {"NUL.bmp", "NUL"},        {"nul", "NUL"},       {"lpt9.old.bmp", "LPT9"},
        {"Com0.png", "COM0"},      {"nul .bmp", "NUL"},  {"conin$.bmp", "CONIN$"},
        {"folder/prn.tif", "PRN"}, {"COM10.bmp", ""},    {"console.bmp", ""},
        {"auxiliary.bmp", ""},     {"lpt.bmp", ""},      {"my-con.bmp", ""},
        {"photo.bmp", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windowsDeviceName(c.name), c.device) << c.name;
    }
}

}  // namespace
}  // namespace fileutil
