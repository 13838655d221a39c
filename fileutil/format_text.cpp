// SPDX-License-Identifier: MIT
#include "fileutil/format_text.h"

#include <cstdarg>
#include <cstdio>

namespace fileutil {

// Formats in two passes over one argument list, measuring first and then writing into a string of
// that length; a formatting error or an empty result gives an empty string.
std::string formatText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    }
    va_end(arguments);
    return text;
}

}  // namespace fileutil
