// SPDX-License-Identifier: MIT
// The exported record, as the module's: the same symbol, tag, version and host word,
// so that a host takes the checker wherever it takes kobmp.
#include "hostcheck/checker_entry.h"
#include "module/module_info.h"

extern "C" KOBMP_EXPORT const koModuleInfo komoduleinfo = {
    koModuleTag,
    koModuleVersion,
    "kobmp-hostcheck",
    L"kobmp-hostcheck",
    hostcheck::checkerEntry,
    koModuleHostWord,
    0,
};
