// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/embedded_stream.h"

#include <kobmp/kobmp.hpp>
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/session.h"

namespace kohost {

// Takes inspect's refusal code as the sign of an embedded JPEG or PNG, then replaces the BMP's
// bytes and type with the stream's own.
void unwrapEmbeddedStream(const Session& session, std::vector<std::uint8_t>* file,
                          PictureType* type) {
    if (*type != PictureType::bmp || classicRequests()) return;
    koBmpInfo info;
    if (inspectBmp(session, *file, &info)) return;
    const std::int32_t code = session.host().currentError().code;
    if (code != koerr::embeddedJpeg && code != koerr::embeddedPng) return;
    // Inspect has checked that the stream lies inside the file.
    const auto begin = file->begin() + info.pixelDataOffset;
    // Copied out first, since the range points into the very vector being replaced; `info` is
    // filled despite the refusal.
    std::vector<std::uint8_t> stream(begin, begin + info.pixelDataLength);
    file->swap(stream);
    *type = code == koerr::embeddedJpeg ? PictureType::jpeg : PictureType::png;
    // This refusal has been dealt with, so it must not remain the host's current error.
    session.host().clearError();
}

}  // namespace kohost
