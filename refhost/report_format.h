// SPDX-License-Identifier: MIT
// Formats an error report with the arguments the module passed by reference to its
// variable argument list.
#pragma once

#include <string>

namespace refhost::detail {

// The argument field is the va_list value itself on Windows and the address of a
// va_list object elsewhere. A null format gives an empty text; a format that cannot be
// formatted (or comes without arguments) is kept as it stands.
std::wstring formatWideReport(const wchar_t* format, void* arguments);
std::string formatNarrowReport(const char* format, void* arguments);

}  // namespace refhost::detail
