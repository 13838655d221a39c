// SPDX-License-Identifier: MIT
// What the module's inspect says of a BMP file's kind, as rows that 'info' prints as text
// and as JSON alike: the header, the row order, the coding, masks, palette, alpha,
// colour profile and pixel data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <kobmp/kobmp.h>

namespace kohost {

// A row that 'info' prints, as text and as JSON alike.
struct InfoRow {
    const char* label;    // text: "header", "rows", "bfSize", ...
    const char* jsonKey;  // JSON: "header", "rowOrder", "bfSize", ...
    std::string text;     // as a person reads it
    // The value JSON gives: a number when `isNumber`, else `text`.
    bool isNumber = false;
    std::int64_t number = 0;
};

// The rows of a file that inspect answered (or refused as a kind it does not read, with
// its answer filled as far as the headers go). `fileBytes` is the file's length, so
// that an embedded profile's name can be read from it.
std::vector<InfoRow> kindRows(const koBmpInfo& info, const std::vector<std::uint8_t>& file);

// A file the module wrote, in a few words, by inspect's answer for it:
// "8-bit palette of 37 colours, RLE8, 12,345 bytes".
std::string describeBmp(const koBmpInfo& info, std::size_t fileBytes);

}  // namespace kohost
