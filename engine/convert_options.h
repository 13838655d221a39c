// SPDX-License-Identifier: MIT
// A koConvertOptions record (<kobmp/convert.h>) as kohost's options of 'convert'.
#pragma once

#include <cstdint>
#include <string>

#include <kobmp/convert.h>
#include "tools/kohost/conversion/converter.h"

namespace koconvert {

// kohost's options and pixel limit (0: none) from RECORD (null: kohost's defaults).
// False with a message in kohost's words when a field is out of range.
bool optionsFromRecord(const koConvertOptions* record, kohost::ConvertOptions* options,
                       std::uint64_t* maxPixels, std::string* error);

}  // namespace koconvert
