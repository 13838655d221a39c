// SPDX-License-Identifier: MIT
#include "hostcheck/check_context.h"

namespace hostcheck {

// Sorts a good request answered 0 by the current error: an unreadable error or the unserved code
// marks the service as unserved, and another error becomes a deviation.
void Context::refusedGoodRequest(const Service& service, const std::string& what) {
    if (!errors.available()) {
        report.unserved(service,
                        "answered 0 (without an error text query a refusal looks the same)");
        return;
    }
    if (unservedIfUnknown(service)) return;
    report.deviation(service.section, what + " was refused with " + describeError(errors.read()));
}

// False also covers an unavailable error query, so it does not prove the service exists.
bool Context::unservedIfUnknown(const Service& service) {
    if (!errors.available()) return false;
    const CurrentError error = errors.read();
    if (error.code != unservedCode) return false;
    report.unserved(service, "answered 0 with error " + describeError(error));
    return true;
}

}  // namespace hostcheck
