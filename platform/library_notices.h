// SPDX-License-Identifier: MIT
// The operating system tells a library when it is loaded into and unloaded from a
// process. Windows does so through DllMain; elsewhere a static object of the library
// stands in, constructed at load and destroyed at unload.
#pragma once

namespace platform {

// Defined by the module; called once at load and once at unload.
void onLibraryLoad();
void onLibraryUnload();

// Define one static instance in the library. Where DllMain brings the notices it does
// nothing; elsewhere its construction and destruction are the notices, so statics
// defined before it in the same file outlive the unload notice.
class LibraryNoticeSource {
public:
    LibraryNoticeSource();
    ~LibraryNoticeSource();
    LibraryNoticeSource(const LibraryNoticeSource&) = delete;
    LibraryNoticeSource& operator=(const LibraryNoticeSource&) = delete;
};

}  // namespace platform
