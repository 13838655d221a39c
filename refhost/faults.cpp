// SPDX-License-Identifier: MIT
#include "refhost/faults.h"

namespace refhost::detail {

CallAdmission admitCall(HostState& state, std::uint32_t code) {
    const std::lock_guard lock(state.mutex);
    const long number = ++state.callCount;
    if (state.failAtCall != 0 && number == state.failAtCall) {
        state.failAtCall = 0;
        // Named as the test asked for it: the nth call from the request.
        return {true, state.failNthRequested};
    }
    if (state.failCodes.count(code) == 1) return {true, number};
    return {};
}

}  // namespace refhost::detail
