// SPDX-License-Identifier: MIT
#include "host/error_report.h"

#include <cstdarg>
#include <cwchar>

#include <kobmp/kobmp.hpp>
#include "host/host_call.h"
#include "platform/heap.h"

namespace kobmp {
namespace {

constexpr wchar_t bareTag[] = L"[kobmp]";
constexpr wchar_t tagPrefix[] = L"[kobmp] ";
// Characters without the terminator: seven for the bracketed name and one for the space. Change it
// together with the prefix and the 9 in the allocation below.
constexpr std::size_t tagPrefixLength = 8;

// Takes the list by reference so that its address is that of the caller's object. The caller keeps
// va_start and va_end around this call.
std::int32_t sendReport(std::uint32_t function, std::int32_t code, const void* format,
                        va_list& arguments) {
    koErrorReport report{0, code, format, nullptr};
    if (format != nullptr) {
#ifdef _WIN32
        // Here va_list is a plain pointer, so its value is passed.
        report.arguments = arguments;
#else
        report.arguments = &arguments;  // the va_list object itself, not a decayed copy
#endif
    }
    return callHost(koNoHandle, function, &report);
}

}  // namespace

std::int32_t reportError(std::int32_t code, const wchar_t* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    const std::int32_t result = sendReport(kofn::errorReportWide, code, format, arguments);
    va_end(arguments);
    return result;
}

// The record's format pointer carries no character type; the function code tells the host which
// one it is.
std::int32_t reportErrorNarrow(std::int32_t code, const char* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    const std::int32_t result = sendReport(kofn::errorReportNarrow, code, format, arguments);
    va_end(arguments);
    return result;
}

std::int32_t reportTagged(std::int32_t code, const wchar_t* format, ...) noexcept {
    std::int32_t result;
    if (format == nullptr) {
        result = reportError(code, bareTag);
    } else {
        const std::size_t length = std::wcslen(format);
        // Room for the prefix (8), the format and a terminator: "abc" takes 12 characters.
        auto* tagged =
            static_cast<wchar_t*>(platform::heapAllocate((length + 9) * sizeof(wchar_t)));
        va_list arguments;
        va_start(arguments, format);
        if (tagged == nullptr) {
            // Without memory for the tag the report still goes out, untagged.
            result = sendReport(kofn::errorReportWide, code, format, arguments);
        } else {
            std::wmemcpy(tagged, tagPrefix, tagPrefixLength);
            // The extra character copies the terminator.
            std::wmemcpy(tagged + tagPrefixLength, format, length + 1);
            // The prefix has no percent sign, so the arguments still match the format's
            // placeholders. The joined text lives just until the host returns.
            result = sendReport(kofn::errorReportWide, code, tagged, arguments);
            platform::heapFree(tagged);
        }
        va_end(arguments);
    }
    // Unlike the two functions above, this does not return the host's result: code 5 gives 5 if
    // that was nonzero, otherwise -5.
    return result != 0 ? code : -code;
}

ErrorBracket::ErrorBracket() noexcept { callHost(koNoHandle, kofn::errorBracketOpen, nullptr); }

// Closing in the destructor covers early returns too, and nested brackets close in reverse order.
ErrorBracket::~ErrorBracket() { callHost(koNoHandle, kofn::errorBracketClose, nullptr); }

}  // namespace kobmp
