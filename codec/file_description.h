// SPDX-License-Identifier: MIT
// The headers of a BMP file of any kind read into one description: what inspect
// answers and what the load of every kind decodes by. Every check the load makes on the
// headers is made here, in one order, and the first defect is reported.
#pragma once

#include <cstdint>

#include <kobmp/kobmp.hpp>
#include "codec/channel_masks.h"
#include "codec/file_palette.h"

namespace kobmp {

struct FileDescription {
    koBmpInfo info{};
    ChannelMasks masks;   // 16- and 32-bit files
    FilePalette palette;  // files of 8 bits and fewer
};

enum class Described {
    ok,
    needMore,  // the headers go on past the bytes given: info.headerBytes says how far
    refused,   // reported: damaged data, or a kind not read (then info is filled)
};

// `available` bytes at data; fileLength is the whole file's length, or -1 when it is not
// known (the pixel data's extent is then not checked). needMore reports nothing.
Described describeFile(const std::uint8_t* data, std::int64_t available, std::int64_t fileLength,
                       FileDescription& file) noexcept;

// A whole file of fileLength bytes whose headers need headerBytes: damaged data.
void reportShortHeaders(std::int64_t fileLength, std::int64_t headerBytes) noexcept;

// The coding's name in words, for messages.
const wchar_t* codingName(std::uint32_t coding) noexcept;

bool isRunLength(std::uint32_t coding) noexcept;

}  // namespace kobmp
