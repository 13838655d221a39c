// SPDX-License-Identifier: MIT
#include "tools/kohost/session/image_limit.h"

#include <limits>

#include <kobmp/refhost.h>
#include "tools/kohost/session/bmp_requests.h"
#include "tools/kohost/session/session.h"

namespace kohost {

// Turns the text of a pixel limit into a number, sets it on the shared host and measures pictures
// against it, either before a reader allocates or to explain a refused load. Both checks read the
// limit back from the host, so it has to be applied before them.
std::optional<std::uint64_t> parseImageLimit(const std::string& text) {
    // Leading zeros count towards the 19 characters.
    if (text.empty() || text.size() > 19) return std::nullopt;  // 19 digits always fit
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

void applyImageLimit(std::uint64_t pixels) {
    refhost::Host& host = refhost::Host::instance();
    host.setImageLimit(pixels);
    // The pixel limit is the one people set; a buffer can hold at most 2 GiB anyway.
    host.setImageByteLimit(std::numeric_limits<std::int32_t>::max());
}

namespace {

// A picture exactly at the limit passes. The sides are tested before the product, which could
// wrap: 2^32 by 2^32 would give 0 and seem small.
bool beyondLimit(std::uint64_t width, std::uint64_t height, std::uint64_t limit) {
    // Dimensions up to 2^32 keep the product inside 64 bits.
    return limit != 0 && (width > UINT32_MAX || height > UINT32_MAX || width * height > limit);
}

constexpr char howToAllowMore[] = "--max-pixels N allows more, 0 for no limit";

}  // namespace

bool pictureWithinLimit(std::uint64_t width, std::uint64_t height, std::string* error) {
    const std::uint64_t limit = refhost::Host::instance().imageLimit();
    if (!beyondLimit(width, height, limit)) return true;
    *error = std::to_string(width) + " x " + std::to_string(height) +
             " pixels are more than the image limit of " + std::to_string(limit) + " (" +
             howToAllowMore + ")";
    return false;
}

std::string bmpRefusal(const Session& session, const BmpInspection& inspection) {
    std::string why = session.failure();
    const koBmpInfo& info = inspection.info;
    // Negative dimensions would become huge in the casts. A noMemory at a size within the limit
    // gets no hint.
    if (info.width >= 0 && info.height >= 0 &&
        session.host().currentError().code == koerr::noMemory &&
        beyondLimit(static_cast<std::uint64_t>(info.width), static_cast<std::uint64_t>(info.height),
                    session.host().imageLimit())) {
        why += std::string(" (") + howToAllowMore + ")";
    }
    return why;
}

}  // namespace kohost
