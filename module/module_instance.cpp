// SPDX-License-Identifier: MIT
// The module's static objects. Statics go in reverse order of definition, so the
// unload notice reaches the host before the module-wide lock is destroyed.
#include "module/rw_lock.h"
#include "platform/library_notices.h"

namespace {
// No request takes it; it lives from load to unload.
kobmp::koRWLock moduleLock;
platform::LibraryNoticeSource libraryNotices;
}  // namespace
