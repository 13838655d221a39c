// SPDX-License-Identifier: MIT
#include <cerrno>

#include <kobmp/kobmp.hpp>
#include "host/host_call.h"
#include "platform/library_notices.h"

namespace platform {

// Sends the host a detach notice on unload; with no host function installed, it only sets errno to
// EINVAL.
void onLibraryLoad() {}

void onLibraryUnload() {
    if (kobmp::installedHostFunction() == nullptr) {
        errno = EINVAL;
        return;
    }
    kobmp::callHost(koNoHandle, kofn::detachNotice, nullptr);
}

}  // namespace platform
