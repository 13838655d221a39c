// SPDX-License-Identifier: MIT
// Operating-system errors in words, for messages that say why a file could not be
// opened or written: "permission denied", "no such file or directory". On Windows the
// words come from the system's own message table (FormatMessageW).
#pragma once

#include <string>
#include <system_error>

namespace fileutil {

// The words for an error number: errno on Linux, a Windows error code on Windows.
// Lower case at the start and without a closing full stop, so that it reads inside a
// sentence; a full disk says "no space left" on both.
std::string systemErrorText(unsigned long code);

// The words for an errno value of the C library, on every system (on Windows its codes
// are not the system's).
std::string errnoText(int code);

// The words for the calling thread's last error (errno, or GetLastError on Windows).
std::string lastSystemErrorText();

// The words for an error that the standard library reports.
std::string errorCodeText(const std::error_code& error);

}  // namespace fileutil
