/* SPDX-License-Identifier: MIT */
/* koModuleInstanceOpen and its system side: a fresh copy of the module's file for each
 * host, so that no two hosts share the module's one host function. Plain C, so that a
 * host in C links it with nothing more. */
#ifndef _WIN32
#define _GNU_SOURCE /* memfd_create, dlinfo */
#endif

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <kobmp/instance.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

struct koModuleInstance {
    void* library;
#ifdef _WIN32
    wchar_t privateFile[MAX_PATH + 1]; /* removed when the instance is closed */
#else
    int copy; /* the memory file, open while the instance lives */
    char copyPath[40];
#endif
};

static const char recordName[] = "komoduleinfo";

static void setError(char* error, size_t capacity, const char* path, const char* reason) {
    if (error == NULL || capacity == 0) return;
    snprintf(error, capacity, "cannot load module '%s': %s", path, reason);
}

#ifdef _WIN32
static void systemErrorText(DWORD code, char* text, size_t capacity) {
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                  code, 0, text, (DWORD)capacity, NULL);
    while (length > 0 &&
           (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) {
        --length;
    }
    text[length] = '\0';
    snprintf(text + length, capacity - length, " (Windows error %lu)", (unsigned long)code);
}

/* A name of its own in the temporary folder: the loader keeps one instance per file. */
static int openPrivateCopy(struct koModuleInstance* instance, const char* path, char* reason,
                           size_t capacity) {
    wchar_t source[MAX_PATH + 1];
    wchar_t folder[MAX_PATH + 1];
    HMODULE library;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, source, MAX_PATH + 1) == 0) {
        snprintf(reason, capacity, "the path is not UTF-8 of at most %d characters", MAX_PATH);
        return 0;
    }
    if (wcspbrk(source, L"\\/") == NULL) {
        /* A name alone: the file the system's search for libraries finds. */
        wchar_t found[MAX_PATH + 1];
        const DWORD length = SearchPathW(NULL, source, NULL, MAX_PATH + 1, found, NULL);
        if (length == 0 || length > MAX_PATH) {
            systemErrorText(GetLastError(), reason, capacity);
            return 0;
        }
        wcscpy(source, found);
    }
    if (GetTempPathW(MAX_PATH + 1, folder) == 0 ||
        GetTempFileNameW(folder, L"kob", 0, instance->privateFile) == 0) {
        systemErrorText(GetLastError(), reason, capacity);
        return 0;
    }
    if (!CopyFileW(source, instance->privateFile, FALSE)) {
        systemErrorText(GetLastError(), reason, capacity);
        DeleteFileW(instance->privateFile);
        return 0;
    }
    library = LoadLibraryW(instance->privateFile);
    if (library == NULL) {
        systemErrorText(GetLastError(), reason, capacity);
        DeleteFileW(instance->privateFile);
        return 0;
    }
    instance->library = (void*)library;
    return 1;
}

static const void* findRecord(void* library) {
    /* A data symbol: GetProcAddress gives its address as a function pointer. */
    FARPROC symbol = GetProcAddress((HMODULE)library, recordName);
    const void* record;
    memcpy(&record, &symbol, sizeof record);
    return record;
}

static void closePrivateCopy(struct koModuleInstance* instance) {
    FreeLibrary((HMODULE)instance->library);
    DeleteFileW(instance->privateFile);
}
#else
static void dlErrorText(char* reason, size_t capacity) {
    const char* text = dlerror();
    snprintf(reason, capacity, "%s", text != NULL ? text : "dlopen failed");
}

static int copyInto(int from, int to, char* reason, size_t capacity) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        ssize_t written = 0;
        if (got == 0) return 1;
        if (got < 0) {
            snprintf(reason, capacity, "%s", strerror(errno));
            return 0;
        }
        while (written < got) {
            const ssize_t put = write(to, buffer + written, (size_t)(got - written));
            if (put < 0) {
                snprintf(reason, capacity, "%s", strerror(errno));
                return 0;
            }
            written += put;
        }
    }
}

/* A name alone: the file the dynamic loader's search finds, as dlopen would take it. */
static int openSearched(const char* name, int* source, char* reason, size_t capacity) {
    void* library = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    struct link_map* map = NULL;
    if (library == NULL || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) {
        dlErrorText(reason, capacity);
        if (library != NULL) dlclose(library);
        return 0;
    }
    *source = open(map->l_name, O_RDONLY | O_CLOEXEC);
    if (*source < 0) snprintf(reason, capacity, "%s", strerror(errno));
    dlclose(library);
    return *source >= 0;
}

/* An anonymous memory file is a new file to the dynamic loader, which keeps one instance
 * per file. The loader also knows a library by the name it was opened with, so the
 * descriptor, whose number is in the name, stays open while the instance lives: no
 * other instance can then have that name. */
static int openPrivateCopy(struct koModuleInstance* instance, const char* path, char* reason,
                           size_t capacity) {
    int source = -1;
    int copy;
    int copied;
    if (strchr(path, '/') == NULL) {
        if (!openSearched(path, &source, reason, capacity)) return 0;
    } else if ((source = open(path, O_RDONLY | O_CLOEXEC)) < 0) {
        snprintf(reason, capacity, "%s", strerror(errno));
        return 0;
    }
    copy = memfd_create("kobmp-instance", MFD_CLOEXEC);
    if (copy < 0) snprintf(reason, capacity, "%s", strerror(errno));
    copied = copy >= 0 && copyInto(source, copy, reason, capacity);
    close(source);
    if (copied) {
        snprintf(instance->copyPath, sizeof instance->copyPath, "/proc/self/fd/%d", copy);
        instance->library = dlopen(instance->copyPath, RTLD_NOW | RTLD_LOCAL);
        if (instance->library == NULL) {
            dlErrorText(reason, capacity);
            copied = 0;
        }
    }
    if (copied) {
        instance->copy = copy;
    } else if (copy >= 0) {
        close(copy);
    }
    return copied;
}

static const void* findRecord(void* library) { return dlsym(library, recordName); }

/* A library that stays loaded after dlclose keeps its name: the descriptor then stays
 * open too, so that no later instance is handed the old one under that name. */
static void closePrivateCopy(struct koModuleInstance* instance) {
    void* stayed;
    dlclose(instance->library);
    stayed = dlopen(instance->copyPath, RTLD_NOW | RTLD_NOLOAD);
    if (stayed != NULL) {
        dlclose(stayed);
        return;
    }
    close(instance->copy);
}
#endif

koModuleInstance* koModuleInstanceOpen(const char* path, char* error, size_t capacity) {
    struct koModuleInstance* instance;
    char reason[512] = "no memory";
    if (path == NULL) {
        setError(error, capacity, "", "no path");
        return NULL;
    }
    instance = (struct koModuleInstance*)calloc(1, sizeof *instance);
    if (instance == NULL || !openPrivateCopy(instance, path, reason, sizeof reason)) {
        free(instance);
        setError(error, capacity, path, reason);
        return NULL;
    }
    return instance;
}

const koModuleInfo* koModuleInstanceInfo(const koModuleInstance* instance) {
    return (const koModuleInfo*)findRecord(instance->library);
}

void koModuleInstanceClose(koModuleInstance* instance) {
    if (instance == NULL) return;
    closePrivateCopy(instance);
    free(instance);
}
