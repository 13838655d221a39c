// The module's static objects, in the order that makes the unload notice reach the
// host before the module-wide lock goes away: statics are destroyed in reverse.
#include "platform/library_notices.h"

namespace {
platform::LibraryNoticeSource libraryNotices;
}  // namespace
