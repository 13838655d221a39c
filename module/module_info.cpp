// SPDX-License-Identifier: MIT
#include "module/module_info.h"

#include "module/module_entry.h"

// Gives a host the address of moduleEntry along with the module's tag, version and names.
extern "C" KOBMP_EXPORT const koModuleInfo komoduleinfo = {
    koModuleTag,
    koModuleVersion,
    "RO ZUR Orazivi",
    L"RO ZUR Orazivi",
    kobmp::moduleEntry,
    koModuleHostWord,
    0,
};
