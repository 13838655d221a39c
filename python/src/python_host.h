// SPDX-License-Identifier: MIT
/* The host that the Python package is: its own ko_call, written against <kobmp/kobmp.h>
 * alone. It serves what loads and saves need (the error reports and bracket, memory
 * blocks, image sizing, a save's option list) over memory it owns; everything else is
 * answered as unsupported. Every service is safe to call from many threads at once. */
#ifndef KOBMP_PYTHON_HOST_H
#define KOBMP_PYTHON_HOST_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#include <kobmp/kobmp.h>

#ifdef _MSC_VER
#define KO_THREAD_LOCAL __declspec(thread)
#else
#define KO_THREAD_LOCAL _Thread_local
#endif

/* ---- The current error, one per thread (current_error.c) ---- */

#define HOST_ERROR_CAPACITY 512

typedef struct HostError {
    int32_t code;
    int reported; /* a report or a failing service since the last clear */
    wchar_t text[HOST_ERROR_CAPACITY];
} HostError;

/* The calling thread's current error. */
const HostError* currentError(void);
/* Forgets it, before a request whose failure is to be told apart from earlier ones. */
void clearCurrentError(void);
/* A failing service of this host makes its own error current, except inside the error
 * bracket, where the failure that opened it stays current. */
void failService(int32_t code, const wchar_t* text);
/* The module's reports: 0x10010002 (wide format) and 0x10010003 (narrow format). */
int32_t reportError(const koErrorReport* report, int wide);
void openErrorBracket(void);
void closeErrorBracket(void);

/* ---- Memory blocks (memory_blocks.c) ---- */

/* Takes the interpreter's lock for a moment: a block is a bytes object's storage. */
int32_t serveMemory(koMemoryRequest* request);
/* Gives back a block the module left with the host. With or without the lock. */
void freeBlock(void* block);
/* With the lock: the bytes object of a saved file of `length` bytes in `block`, which it
 * then owns; null with an exception set (the block given back) for a length that the
 * block does not hold. */
struct _object* takeBlock(void* block, int32_t length); /* a PyObject */
/* Blocks handed out and not yet given back, for the tests' leak checks. */
long liveBlocks(void);

/* ---- Images (load_target.c) ---- */

/* The image of a load. Its first part is the koImage the module sees; the rest says
 * what the image service does when the module sizes it. A probe records the format and
 * size the module asks for and refuses them, so that the module stops before it decodes
 * anything; a fill gives the image the buffer prepared for that format and size. */
typedef struct LoadTarget {
    koImage image;
    int fill;          /* 0: probe; 1: fill `buffer` */
    int64_t maxPixels; /* width x height above this are refused; 0: no limit */
    uint8_t* buffer;   /* fill: the pixels, rows without padding */
    int64_t bufferLength;
    int asked; /* the module sized the image: the three below hold what it asked */
    int32_t askedFormat;
    int32_t askedWidth;
    int32_t askedHeight;
} LoadTarget;

void startLoadTarget(LoadTarget* target, int fill, int64_t maxPixels);
/* Bytes a pixel of a codec format takes; 0 for any other code. */
int bytesPerPixel(int32_t format);
int32_t sizeImage(const koImageSize* request);

/* ---- A save's option list (option_list.c) ---- */

/* The list of a save and its two children, force24bpp and enablerle; it lives as long as
 * the save request. The module only finds, reads and releases its children. */
struct koVariant {
    uint32_t id; /* 0 for the list */
    int32_t value;
    struct koVariant* children;
    int childCount;
};

typedef struct OptionList {
    koVariant list;
    koVariant children[3];
} OptionList;

void makeOptionList(OptionList* options, int force24bpp, int enableRle, int alphaV5);
int32_t findChild(koChildFind* request);
int32_t readValue(koValueRead* request);

/* ---- The host function and the module (ko_call.c, module_library.c) ---- */

int32_t hostCall(uintptr_t handle, uint32_t code, void* parameter);

/* Loads the module from `path`, checks its record and installs hostCall. Null with a
 * message in `error` (of `capacity` bytes) when any step fails. */
const koModuleInfo* openModuleLibrary(const char* path, char* error, size_t capacity);

#endif /* KOBMP_PYTHON_HOST_H */
