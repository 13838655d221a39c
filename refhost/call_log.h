// SPDX-License-Identifier: MIT
// The log of calls that reached ko_call, each with its record decoded into words.
#pragma once

#include <cstdint>
#include <string>

#include "refhost/host_state.h"

namespace refhost::detail {

// The fields of a call's record, e.g. "alloc size=62" for the memory call; empty for
// calls without a record. Reads the record only, never the objects it points at.
std::string describeRecord(std::uint32_t code, const void* parameter);

void recordCall(HostState& state, LoggedCall call);

}  // namespace refhost::detail
