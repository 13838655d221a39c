// SPDX-License-Identifier: MIT
// A BMP file whose pixel data is a JPEG or PNG stream (compression 4 or 5): the module
// names the stream's place and length instead of decoding it, and kohost decodes the
// stream with its own JPEG and PNG readers, as a host with its own decoders does.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/kohost/formats/picture_type.h"

namespace kohost {

class Session;

// When `file` is such a BMP file: `file` becomes the stream and `type` its type; the
// stream keeps what it states itself (size, orientation, profile). Otherwise nothing
// changes.
void unwrapEmbeddedStream(const Session& session, std::vector<std::uint8_t>* file,
                          PictureType* type);

}  // namespace kohost
