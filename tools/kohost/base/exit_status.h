// SPDX-License-Identifier: MIT
// How a kohost run ends: its exit status, and for a failure one message on standard
// error, in one form: "kohost: what went wrong".
#pragma once

#include <string>

namespace kohost {

inline constexpr int exitOk = 0;
inline constexpr int exitFailed = 1;  // the work failed (a file refused, a write failed)
inline constexpr int exitUsage = 2;   // the command line was wrong

// Prints the message and returns `status`.
int fail(const std::string& message, int status = exitFailed);
// "kohost COMMAND: message", with a pointer to the command's help; returns exitUsage.
int usageError(const char* command, const std::string& message);

}  // namespace kohost
