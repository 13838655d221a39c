// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/all_frames.h"

#include <cstdio>
#include <vector>

#include "tools/kohost/base/command_line.h"
#include "tools/kohost/conversion/file_io.h"
#include "tools/kohost/formats/picture_file.h"
#include "tools/kohost/formats/picture_type.h"

namespace kohost {

// Supports writing each frame of a picture to its own file: `frameCountOf` tells how many there
// are and `frameOutput` names the file for each. Content of no known type counts as one frame, so
// that the conversion itself reports it.
bool frameCountOf(const std::filesystem::path& input, int* count, std::string* error) {
    std::vector<std::uint8_t> bytes;
    if (!readFile(input, &bytes, error)) {
        *error = pathText(input) + ": " + *error;
        return false;
    }
    *count = 1;
    const auto type = typeByContent(bytes);
    if (!type || *type == PictureType::bmp) return true;  // the conversion names a refusal
    PictureDescription description;
    if (!describePicture(*type, bytes, &description, error)) {
        *error = pathText(input) + ": " + *error;
        return false;
    }
    *count = description.frameCount < 1 ? 1 : description.frameCount;
    return true;
}

std::filesystem::path frameOutput(const std::filesystem::path& output, int frame) {
    char number[16];
    // Four digits are a minimum: frame 0 gives "-0001", and frame 9999 gives "-10000", which no
    // longer sorts by name after "-9999".
    std::snprintf(number, sizeof number, "-%04d", frame + 1);
    std::filesystem::path named = output.parent_path() / output.stem();
    named += number;
    named += output.extension();
    return named;
}

}  // namespace kohost
