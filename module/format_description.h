// SPDX-License-Identifier: MIT
// The format description a host asks for with 0x11040027: "bmp", "bmp" and the two
// signature bytes every BMP file begins with.
#pragma once

#include <kobmp/kobmp.hpp>

namespace kobmp {

// The list is the host's once it is in the record; the module never releases it.
bool describeFormat(koDescribeRequest* request) noexcept;

}  // namespace kobmp
