/* SPDX-License-Identifier: MIT */
/* A host written in plain C against <kobmp/kobmp.h> alone: its own ko_call with just
 * the services that a load and a save need (image size, memory, the error reports),
 * loading the installed module as any host does.
 *   c_host MODULE    exits 0 when every check holds, else names the first that failed */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <kobmp/kobmp.h>

/* ---- The host side: one thread, so the current error is one global. ---- */

static int32_t currentCode;
static wchar_t currentMessage[256];
static long liveBlocks;

static int32_t failUnsupported(uint32_t code) {
    currentCode = KO_ERR_UNSUPPORTED_FUNCTION;
    swprintf(currentMessage, sizeof currentMessage / sizeof currentMessage[0],
             L"c_host: no service 0x%08lX", (unsigned long)code);
    return 0;
}

/* The arguments of a report: on Windows the va_list itself, elsewhere its address. */
static int32_t report(const koErrorReport* record, int wide) {
    va_list arguments;
    size_t capacity = sizeof currentMessage / sizeof currentMessage[0];
    currentCode = record->code;
    currentMessage[0] = 0;
    if (record->format == NULL) return 1;
#ifdef _WIN32
    arguments = (va_list)record->arguments;
#else
    va_copy(arguments, *(va_list*)record->arguments);
#endif
    if (wide) {
        vswprintf(currentMessage, capacity, (const wchar_t*)record->format, arguments);
    } else {
        char narrow[256];
        vsnprintf(narrow, sizeof narrow, (const char*)record->format, arguments);
        mbstowcs(currentMessage, narrow, capacity - 1);
        currentMessage[capacity - 1] = 0;
    }
#ifndef _WIN32
    va_end(arguments);
#endif
    return 1;
}

static int32_t memory(koMemoryRequest* record) {
    if (record->block == NULL) {
        if (record->size <= 0 || (record->block = malloc((size_t)record->size)) == NULL) {
            currentCode = KO_ERR_NO_MEMORY;
            wcscpy(currentMessage, L"c_host: no memory");
            return 0;
        }
        ++liveBlocks;
    } else {
        free(record->block);
        record->block = NULL;
        --liveBlocks;
    }
    return 1;
}

/* Rows of 4-byte multiples; the host owns the pixels. */
static int32_t sizeImage(const koImageSize* record) {
    koImage* image = record->image;
    int bytes = record->format == KO_PF_GRAY8                                      ? 1
                : record->format == KO_PF_RGB24 || record->format == KO_PF_BGR24   ? 3
                : record->format == KO_PF_RGBA32 || record->format == KO_PF_BGRA32 ? 4
                                                                                   : 0;
    int64_t line = ((int64_t)record->width * bytes + 3) / 4 * 4;
    /* Rows against the limit over the height: a claimed size can overflow 64 bits. */
    int64_t rowLimit = record->height > 0 ? 0x10000000 / record->height : 0x10000000;
    int64_t size = line <= rowLimit ? line * record->height : 0;
    if (bytes == 0 || record->width < 0 || record->height < 0 || line > rowLimit) {
        currentCode = KO_ERR_INVALID_ARGUMENT;
        wcscpy(currentMessage, L"c_host: cannot size that image");
        return 0;
    }
    free(image->pixels);
    image->pixels = size > 0 ? (uint8_t*)calloc(1, (size_t)size) : NULL;
    if (size > 0 && image->pixels == NULL) return 0;
    image->bufferSize = (int32_t)size;
    image->format = record->format;
    image->width = record->width;
    image->height = record->height;
    image->bytesPerLine = (int32_t)line;
    return 1;
}

static int32_t ko_call(uintptr_t handle, uint32_t code, void* parameter) {
    if (handle == KO_NO_HANDLE) {
        switch (code) {
            case KO_FN_ERROR_REPORT_WIDE: return report((const koErrorReport*)parameter, 1);
            case KO_FN_ERROR_REPORT_NARROW: return report((const koErrorReport*)parameter, 0);
            case KO_FN_ERROR_BRACKET_OPEN:
            case KO_FN_ERROR_BRACKET_CLOSE:
            case KO_FN_DETACH_NOTICE: return 1;
            case KO_FN_MEMORY: return memory((koMemoryRequest*)parameter);
            default: return failUnsupported(code);
        }
    }
    if (handle == KO_IMAGE_SERVICE && code == KO_FN_IMAGE_SIZE) {
        return sizeImage((const koImageSize*)parameter);
    }
    return failUnsupported(code);
}

/* ---- The checks ---- */

static int failures;

static void check(int holds, const char* what) {
    if (holds) return;
    fprintf(stderr, "c_host: FAILED: %s\n", what);
    ++failures;
}

static uint32_t load32(const uint8_t* at) {
    return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static const koModuleInfo* openModule(const char* file) {
#ifdef _WIN32
    wchar_t wide[1024];
    HMODULE library;
    FARPROC symbol;
    const koModuleInfo* info;
    if (MultiByteToWideChar(CP_ACP, 0, file, -1, wide, 1024) == 0) return NULL;
    library = LoadLibraryW(wide);
    symbol = library == NULL ? NULL : GetProcAddress(library, "komoduleinfo");
    /* A data symbol: GetProcAddress gives its address as a function pointer. */
    memcpy(&info, &symbol, sizeof info);
    return info;
#else
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    return library == NULL ? NULL : (const koModuleInfo*)dlsym(library, "komoduleinfo");
#endif
}

int main(int argc, char** argv) {
    /* A 3 x 2 picture of two colours: the module writes it as a 1-bit palette file. */
    static const uint8_t rows[2][9] = {{0, 0, 255, 255, 255, 255, 0, 0, 255},
                                       {255, 255, 255, 0, 0, 255, 255, 255, 255}};
    static const uint8_t notABmp[60] = {'G', 'I', 'F', '8', '9', 'a'};
    koInstallHost install;
    koImage picture, loaded;
    koImageSize size;
    koSaveRequest save;
    koLoadRequest load;
    void* file = NULL;
    int32_t length = 0;
    int y;
    const koModuleInfo* info = argc == 2 ? openModule(argv[1]) : NULL;
    if (info == NULL) {
        fprintf(stderr, "usage: c_host MODULE (the module and its komoduleinfo must load)\n");
        return 2;
    }
    check(info->tag == KO_MODULE_TAG && info->version >> 24 == 7, "the record's tag and version");
    install.hostFunction = ko_call;
    check(info->entry(KO_NO_HANDLE, KO_FN_INSTALL_HOST, &install) == 1, "installing ko_call");

    memset(&picture, 0, sizeof picture);
    size.image = &picture;
    size.format = KO_PF_BGR24;
    size.width = 3;
    size.height = 2;
    size.zero = 0;
    check(sizeImage(&size), "sizing the picture");
    for (y = 0; y < 2; ++y) memcpy(picture.pixels + y * picture.bytesPerLine, rows[y], 9);

    save.image = &picture;
    save.output = &file;
    save.length = &length;
    save.fileFormat = 1;
    save.options = NULL;
    check(info->entry(KO_NO_HANDLE, KO_FN_BMP_SAVE_DEFAULT, &save) == 1, "saving");
    /* 14 + 40 header bytes, 2 palette entries, 2 rows of 4 bytes. */
    check(file != NULL && length == 70, "a 70-byte file in a host block");
    if (file != NULL && length == 70) {
        const uint8_t* bytes = (const uint8_t*)file;
        check(bytes[0] == 'B' && bytes[1] == 'M' && load32(bytes + 2) == 70, "the file header");
        check(load32(bytes + 10) == 62 && bytes[28] == 1, "a 1-bit file with its palette");
    }

    memset(&loaded, 0, sizeof loaded);
    load.image = &loaded;
    load.data = (const uint8_t*)file;
    load.length = length;
    load.wantedFormat = 0;
    check(info->entry(KO_NO_HANDLE, KO_FN_BMP_LOAD, &load) == 1, "loading the file back");
    check(loaded.width == 3 && loaded.height == 2 && loaded.format == KO_PF_BGR24,
          "the loaded picture's size and format");
    for (y = 0; y < 2 && loaded.pixels != NULL; ++y) {
        check(memcmp(loaded.pixels + y * loaded.bytesPerLine, rows[y], 9) == 0,
              "the loaded pixels");
    }

    /* A host decides by the code; the texts, which are for people, are compared here only
     * to test this host's own formatting of a report's arguments. */
    load.data = notABmp;
    load.length = (int32_t)sizeof notABmp;
    check(info->entry(KO_NO_HANDLE, KO_FN_BMP_LOAD, &load) == 0, "refusing a file that is no BMP");
    check(currentCode == KO_ERR_INVALID_DATA, "the refusal's code");
    check(wcscmp(currentMessage, L"[kobmp] (header.bfType != 0x4D42)") == 0,
          "the refusal's message");

    /* The same file stored top-down: the refusal's message carries a formatted number. */
    if (file != NULL && length == 70) {
        uint8_t topDown[70];
        memcpy(topDown, file, sizeof topDown);
        topDown[22] = 0xFE; /* height -2 */
        topDown[23] = topDown[24] = topDown[25] = 0xFF;
        load.data = topDown;
        load.length = (int32_t)sizeof topDown;
        check(info->entry(KO_NO_HANDLE, KO_FN_BMP_LOAD, &load) == 0, "refusing a top-down file");
        check(currentCode == KO_ERR_INVALID_DATA &&
                  wcscmp(currentMessage, L"[kobmp] (height=-2)") == 0,
              "the top-down refusal's formatted message");
    }

    free(file);
    --liveBlocks;
    free(picture.pixels);
    free(loaded.pixels);
    check(liveBlocks == 0, "every memory block given back");
    if (failures == 0)
        printf("c_host: saved a %d-byte file, loaded it back, refused a GIF and a top-down file\n",
               (int)length);
    return failures == 0 ? 0 : 1;
}
