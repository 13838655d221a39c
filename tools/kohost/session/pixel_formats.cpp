// SPDX-License-Identifier: MIT
#include "tools/kohost/session/pixel_formats.h"

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>

namespace kohost {
namespace {

// Maps typed format names to codes and back through one table, searched in order, so the first
// match wins in both directions.
struct NamedFormat {
    const char* name;
    std::int32_t code;
};

constexpr NamedFormat namedFormats[] = {
    {"natural", 0},
    {"gray8", PF_GRAY8},
    {"rgb24", PF_RGB24},
    {"bgr24", PF_BGR24},
    {"rgba32", PF_RGBA32},
    {"bgra32", PF_BGRA32},
    {"gray16", refhost::PF_GRAY16},
    {"rgb565", refhost::PF_RGB565},
};

}  // namespace

// The match is exact, case included. "natural" gives a present 0, so callers must test for a
// value, not for a nonzero code.
std::optional<std::int32_t> formatByName(const std::string& name) {
    for (const NamedFormat& format : namedFormats) {
        if (name == format.name) return format.code;
    }
    return std::nullopt;
}

std::string formatName(std::int32_t format) {
    for (const NamedFormat& named : namedFormats) {
        if (format == named.code) return named.name;
    }
    return "format " + std::to_string(format);
}

// Kept apart from the table, so a format added there must be added here too.
const char* formatNames() { return "natural, gray8, rgb24, bgr24, rgba32, bgra32, gray16, rgb565"; }

}  // namespace kohost
