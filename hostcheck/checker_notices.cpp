// SPDX-License-Identifier: MIT
// The checker's static objects and its unload notice: like the module, it sends the
// detach notice when it goes, so that a host's notice path runs as with kobmp.
#include <kobmp/kobmp.hpp>
#include "host/host_call.h"
#include "platform/library_notices.h"

namespace platform {

void onLibraryLoad() {}

void onLibraryUnload() {
    if (kobmp::installedHostFunction() != nullptr) {
        kobmp::callHost(koNoHandle, kofn::detachNotice, nullptr);
    }
}

}  // namespace platform

namespace {
platform::LibraryNoticeSource libraryNotices;
}  // namespace
