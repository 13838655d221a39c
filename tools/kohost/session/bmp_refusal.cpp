// SPDX-License-Identifier: MIT
#include "tools/kohost/session/bmp_refusal.h"

#include "tools/kohost/formats/bmp_header.h"
#include "tools/kohost/limits/image_limit.h"
#include "tools/kohost/session/session.h"

namespace kohost {

std::string bmpRefusal(const Session& session, const std::vector<std::uint8_t>& file) {
    std::string why = session.failure();
    BmpHeader header;
    if (readBmpHeader(file, &header) && header.width >= 0 && header.height >= 0 &&
        session.host().currentError().code == koerr::noMemory &&
        beyondImageLimit(static_cast<std::uint64_t>(header.width),
                         static_cast<std::uint64_t>(header.height), session.host().imageLimit())) {
        why += std::string(" (") + howToAllowMorePixels + ")";
    }
    return why;
}

}  // namespace kohost
