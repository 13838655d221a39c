// SPDX-License-Identifier: MIT
#include "platform/library_notices.h"

namespace platform {
// Turns a static object's lifetime into the module's load and unload notices.
LibraryNoticeSource::LibraryNoticeSource() { onLibraryLoad(); }
LibraryNoticeSource::~LibraryNoticeSource() { onLibraryUnload(); }
}  // namespace platform
