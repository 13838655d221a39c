// SPDX-License-Identifier: MIT
// The current error of each thread, the reports that set it, the bracket that keeps it
// during clean-up, and the query that hands it out as text.
#pragma once

#include <cstdint>
#include <string>

#include "refhost/host_state.h"

namespace refhost::detail {

// Host error codes beyond the module's own.
inline constexpr std::int32_t ioError = 5;  // EIO: the property file could not be written

HostError threadError();
void clearThreadError();
// Every thread's error and bracket depth, as a fresh host has them.
void clearEveryThreadError();

// A failure of the host itself becomes the calling thread's error, unless a bracket is
// open: clean-up inside a bracket never hides the failure that caused it.
void raiseError(std::int32_t code, const std::string& message);
// raiseError, then the result of a failed call.
std::int32_t failWith(std::int32_t code, const std::string& message);

std::int32_t serveReportWide(HostState& state, void* parameter, std::string& logText);
std::int32_t serveReportNarrow(HostState& state, void* parameter, std::string& logText);
std::int32_t serveErrorTextWide(HostState& state, void* parameter, std::string& logText);
std::int32_t serveErrorTextNarrow(HostState& state, void* parameter, std::string& logText);
std::int32_t serveBracketOpen(HostState& state, void* parameter, std::string& logText);
std::int32_t serveBracketClose(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
