// SPDX-License-Identifier: MIT
#include <windows.h>

#include "platform/library_notices.h"

namespace platform {
LibraryNoticeSource::LibraryNoticeSource() = default;
LibraryNoticeSource::~LibraryNoticeSource() = default;
}  // namespace platform

// The C run time has constructed the library's statics before the attach notice and
// destroys them after the detach notice.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: platform::onLibraryLoad(); break;
        case DLL_PROCESS_DETACH: platform::onLibraryUnload(); break;
        default: break;  // thread notices need nothing
    }
    return TRUE;
}
