// SPDX-License-Identifier: MIT
// Why the module refused a BMP file, in the words kohost prints.
#pragma once

#include <string>

namespace kohost {

class Session;
struct BmpInspection;

// Why the module did not load this BMP file: the error that stands, and how to allow
// more when the host refused the picture for the size that inspect read.
std::string bmpRefusal(const Session& session, const BmpInspection& inspection);

}  // namespace kohost
