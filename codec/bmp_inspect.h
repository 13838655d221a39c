// SPDX-License-Identifier: MIT
// Inspect: the headers of a BMP file of any kind, with every check the load of every
// kind makes, answered as a koBmpInfo; from the first bytes of a file alone it answers,
// or says how many bytes it needs.
#pragma once

#include <kobmp/kobmp.hpp>

namespace kobmp {

bool inspectBmp(const koBmpInspectRequest& request) noexcept;

}  // namespace kobmp
