// SPDX-License-Identifier: MIT
// printf-style text for the host's own messages and log lines.
#pragma once

#include <string>

namespace fileutil {

#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
formatText(const char* format, ...);

}  // namespace fileutil
