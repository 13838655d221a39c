// SPDX-License-Identifier: MIT
#include "tools/kohost/session/bmp_refusal.h"

#include "tools/kohost/limits/image_limit.h"
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/session.h"

namespace kohost {

// Starts from the session's standing error and adds the hint on allowing more pixels only to a
// noMemory whose size exceeds the host's limit.
std::string bmpRefusal(const Session& session, const BmpInspection& inspection) {
    std::string why = session.failure();
    const koBmpInfo& info = inspection.info;
    // A negative dimension must be ruled out first, since the unsigned casts would turn it into a
    // huge one.
    if (info.width >= 0 && info.height >= 0 &&
        session.host().currentError().code == koerr::noMemory &&
        beyondImageLimit(static_cast<std::uint64_t>(info.width),
                         static_cast<std::uint64_t>(info.height), session.host().imageLimit())) {
        why += std::string(" (") + howToAllowMorePixels + ")";
    }
    return why;
}

}  // namespace kohost
