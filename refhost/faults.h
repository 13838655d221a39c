// SPDX-License-Identifier: MIT
// Fault injection: the nth call from now, or every call of a code, fails on request.
#pragma once

#include <cstdint>

#include "refhost/host_state.h"

namespace refhost::detail {

struct CallAdmission {
    bool injected = false;
    long shownNumber = 0;  // the call's number in the failure's message
};

// Counts the call and tells whether it is to fail.
CallAdmission admitCall(HostState& state, std::uint32_t code);

}  // namespace refhost::detail
