#include <cerrno>

#include "host/host_call.h"
#include "host/host_codes.h"
#include "platform/library_notices.h"

namespace platform {

void onLibraryLoad() {}

void onLibraryUnload() {
    if (kobmp::installedHostFunction() == nullptr) {
        errno = EINVAL;
        return;
    }
    kobmp::callHost(koNoHandle, kofn::detachNotice, nullptr);
}

}  // namespace platform
