// SPDX-License-Identifier: MIT
// How the module reports errors to the host: one report per failure, with a code and a
// format whose arguments the host formats.
#pragma once

#include <cstdint>

namespace kobmp {

// The format already carries the module tag ("[kobmp]..." or "[komodule]").
std::int32_t reportError(std::int32_t code, const wchar_t* format, ...) noexcept;
std::int32_t reportErrorNarrow(std::int32_t code, const char* format, ...) noexcept;

// Puts "[kobmp] " in front of a format that lacks the tag; a null format sends the bare
// tag. Returns the code when the host took the report, else the negated code.
std::int32_t reportTagged(std::int32_t code, const wchar_t* format, ...) noexcept;

// Encloses clean-up after a failed host call, so that the failure's error stays current.
class ErrorBracket {
public:
    ErrorBracket() noexcept;
    ~ErrorBracket();
    ErrorBracket(const ErrorBracket&) = delete;
    ErrorBracket& operator=(const ErrorBracket&) = delete;
};

}  // namespace kobmp
