// SPDX-License-Identifier: MIT
// Small helpers shared by the tests of the saving side: images built from rows of
// pixel bytes, fields of a written file, and the host calls a save made.
#pragma once

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "codec/color_table.h"
#include "tests/support/owned_image.h"

namespace kobmp::test {

using ByteRow = std::vector<std::uint8_t>;

// Rows from the top, each the pixel bytes of one row (padding is left as it was).
inline void setRows(OwnedImage& owned, const std::vector<ByteRow>& rows) {
    koImage& image = owned.image();
    for (std::size_t y = 0; y < rows.size(); ++y) {
        ASSERT_LE(rows[y].size(), static_cast<std::size_t>(image.bytesPerLine)) << "row " << y;
        ASSERT_LT(y, static_cast<std::size_t>(image.height));
        std::memcpy(imageRow(image, static_cast<std::int32_t>(y)), rows[y].data(), rows[y].size());
    }
}

// Grey entries 0, 1, ..., count - 1: a pixel of level i then has index i.
inline ColorTable grayRamp(std::int32_t count) {
    ColorTable table{};
    for (std::int32_t i = 0; i < count; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        table[i] = {level, level, level, opaque};
    }
    return table;
}

inline std::vector<std::uint8_t> bytesOf(const void* data, std::int32_t length) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return {begin, begin + length};
}

inline std::int32_t field32(const std::vector<std::uint8_t>& file, int offset) {
    return bmp::loadSigned32(file.data() + offset);
}

inline std::uint16_t field16(const std::vector<std::uint8_t>& file, int offset) {
    return bmp::load16(file.data() + offset);
}

// The pixel data of a file: from bfOffBits to the end.
inline std::vector<std::uint8_t> pixelData(const std::vector<std::uint8_t>& file) {
    return {file.begin() + field32(file, bmp::bfOffBits), file.end()};
}

// Codes of the calls that reached the host, in order.
inline std::vector<std::uint32_t> loggedCodes(const refhost::Host& host) {
    std::vector<std::uint32_t> codes;
    for (const refhost::LoggedCall& call : host.log()) codes.push_back(call.code);
    return codes;
}

// The host's reading of every call with one code, e.g. "memory alloc size=62".
inline std::vector<std::string> loggedDecoded(const refhost::Host& host, std::uint32_t code) {
    std::vector<std::string> decoded;
    for (const refhost::LoggedCall& call : host.log()) {
        if (call.code == code) decoded.push_back(call.decoded);
    }
    return decoded;
}

}  // namespace kobmp::test
