// SPDX-License-Identifier: MIT
// --all-frames: every frame of an animation (or page of a TIFF) into a file of its own,
// named after the output with the frame's number from 1: anim.bmp gives anim-0001.bmp,
// anim-0002.bmp and so on.
#pragma once

#include <filesystem>
#include <string>

namespace kohost {

// How many frames or pages the picture file has (1 for a BMP, a PNG or a JPEG); false
// with the reason when it cannot be read.
bool frameCountOf(const std::filesystem::path& input, int* count, std::string* error);

// OUTPUT's name with "-NNNN" before its extension, for the frame `frame` (from 0).
std::filesystem::path frameOutput(const std::filesystem::path& output, int frame);

}  // namespace kohost
