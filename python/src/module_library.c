/* SPDX-License-Identifier: MIT */
/* Loading the module as every host does: the library, its one data record, the host
 * function installed before anything else. */
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "python_host.h"

/* Loads the library and looks up its record, leaving a message in `error` when either step fails.
   The library handle is not kept or closed, so the library stays loaded and the returned record,
   with its entry function, stays valid. */
static const koModuleInfo* findRecord(const char* path, char* error, size_t capacity) {
#ifdef _WIN32
    wchar_t wide[4096];
    HMODULE library;
    FARPROC symbol;
    const koModuleInfo* info = NULL;
    /* The length -1 converts the terminating null too, so a path that needs more than 4096 wide
       characters with it gives 0 and ends here. */
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096) == 0) {
        snprintf(error, capacity, "%s: the path cannot be converted", path);
        return NULL;
    }
    library = LoadLibraryW(wide);
    if (library == NULL) {
        snprintf(error, capacity, "%s: cannot load it (error %lu)", path, GetLastError());
        return NULL;
    }
    symbol = GetProcAddress(library, "komoduleinfo");
    /* A data symbol: GetProcAddress gives its address as a function pointer. */
    memcpy(&info, &symbol, sizeof info);
#else
    /* RTLD_NOW resolves the library's undefined symbols here, so a missing one fails the load with
       dlerror's text instead of stopping a later call. */
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    const koModuleInfo* info;
    if (library == NULL) {
        snprintf(error, capacity, "%s", dlerror());
        return NULL;
    }
    info = (const koModuleInfo*)dlsym(library, "komoduleinfo");
#endif
    /* Both platforms' lookups meet here: a missing symbol is null on either. */
    if (info == NULL) snprintf(error, capacity, "%s exports no komoduleinfo", path);
    return info;
}

const koModuleInfo* openModuleLibrary(const char* path, char* error, size_t capacity) {
    koInstallHost install;
    const koModuleInfo* info = findRecord(path, error, capacity);
    if (info == NULL) return NULL;
    /* The major version is the top byte: 0x07010000 >> 24 is 7 and passes, 0x08000000 gives 8 and
       is refused. The entry is called only after these checks. */
    if (info->tag != KO_MODULE_TAG || info->version >> 24 != 7 || info->entry == NULL) {
        snprintf(error, capacity,
                 "%s is not a kobmp module of version 7 (tag 0x%08lX, version 0x%08lX)", path,
                 (unsigned long)info->tag, (unsigned long)info->version);
        return NULL;
    }
    install.hostFunction = hostCall;
    if (info->entry(KO_NO_HANDLE, KO_FN_INSTALL_HOST, &install) == 0) {
        snprintf(error, capacity, "%s refused the host function", path);
        return NULL;
    }
    return info;
}
