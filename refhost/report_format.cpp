// SPDX-License-Identifier: MIT
#include "refhost/report_format.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace refhost::detail {
namespace {

constexpr std::size_t firstWideCapacity = 256;
constexpr std::size_t largestWideCapacity = std::size_t{1} << 20;

// Runs `format` on a fresh copy of the module's arguments, so that a text can be
// formatted more than once.
template <class Format>
int withArguments(void* field, Format&& format) {
    va_list copy;
#ifdef _WIN32
    va_list source = static_cast<va_list>(field);
    va_copy(copy, source);
#else
    va_copy(copy, *static_cast<va_list*>(field));
#endif
    const int result = format(copy);
    va_end(copy);
    return result;
}

}  // namespace

std::wstring formatWideReport(const wchar_t* format, void* arguments) {
    if (format == nullptr) return {};
    if (arguments == nullptr) return format;
    // vswprintf cannot say how long its text would be, so the buffer grows until it fits.
    std::vector<wchar_t> buffer(firstWideCapacity);
    for (;;) {
        const int length = withArguments(arguments, [&](va_list list) {
            return std::vswprintf(buffer.data(), buffer.size(), format, list);
        });
        if (length >= 0 && static_cast<std::size_t>(length) < buffer.size()) {
            return std::wstring(buffer.data(), static_cast<std::size_t>(length));
        }
        if (buffer.size() >= largestWideCapacity) return format;
        buffer.resize(buffer.size() * 2);
    }
}

std::string formatNarrowReport(const char* format, void* arguments) {
    if (format == nullptr) return {};
    if (arguments == nullptr) return format;
    const int length = withArguments(
        arguments, [&](va_list list) { return std::vsnprintf(nullptr, 0, format, list); });
    if (length < 0) return format;
    std::string text(static_cast<std::size_t>(length), '\0');
    withArguments(arguments, [&](va_list list) {
        return std::vsnprintf(text.data(), text.size() + 1, format, list);
    });
    return text;
}

}  // namespace refhost::detail
