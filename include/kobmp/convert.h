// SPDX-License-Identifier: MIT
/* kobmp's conversion engine: kohost's conversion of one picture file into another
 * (BMP, PNG, JPEG, GIF, TIFF in; BMP, PNG, JPEG, TIFF out), as a library with a plain C
 * interface: libkobmp-convert.so, kobmp-convert.dll. It is the code of `kohost convert`,
 * so a conversion here writes the bytes that kohost writes, with the same message.
 *
 *     koConvertEngine* engine = NULL;
 *     char message[4096];
 *     if (koConvertOpen("/usr/lib/kobmp/kobmp.so", &engine, message, sizeof message) != 0) ...
 *     koConvertOptions options = {0};   // every field zero: kohost's defaults
 *     options.size = sizeof options;
 *     options.flags = KOCONVERT_RLE;
 *     int32_t code = koConvertFile(engine, "in.png", "out.bmp", &options, message,
 *                                  sizeof message);
 *     koConvertClose(engine);
 *
 * Paths and messages are UTF-8. An engine serves conversions on many threads at once.
 * No C++ exception leaves these functions. doc/convert.md says more. */
#ifndef KOBMP_CONVERT_H
#define KOBMP_CONVERT_H

#include <stddef.h>
#include <stdint.h>

#include <kobmp/kobmp.h> /* KO_LAYOUT_CHECK */

#if defined(_WIN32)
#if defined(KOCONVERT_BUILDING)
#define KOCONVERT_API __declspec(dllexport)
#else
#define KOCONVERT_API __declspec(dllimport)
#endif
#else
#define KOCONVERT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define KOCONVERT_OK 0                  /* written; the message says what was written */
#define KOCONVERT_SKIPPED 1             /* KOCONVERT_SKIP_EXISTING and the output existed */
#define KOCONVERT_FAILED (-1)           /* not converted; the message says why */
#define KOCONVERT_INVALID_ARGUMENT (-2) /* a null argument or an option out of range */

/* koConvertOptions.flags: kohost convert's switches of the same names. */
#define KOCONVERT_RLE 0x1u              /* --rle: run-length coding where it is not longer */
#define KOCONVERT_FORCE24 0x2u          /* --force24: 24 or 32 bits whatever the colours */
#define KOCONVERT_PALETTE_ALPHA 0x4u    /* --palette-alpha */
#define KOCONVERT_KEEP_ORIENTATION 0x8u /* --keep-orientation */
#define KOCONVERT_KEEP_VALUES 0x10u     /* --keep-values */
#define KOCONVERT_FORCE 0x20u           /* --force: replace an existing output */
#define KOCONVERT_SKIP_EXISTING 0x40u   /* leave an existing output alone: KOCONVERT_SKIPPED */
#define KOCONVERT_NO_SYNC 0x80u         /* --no-sync: the output is not flushed to the disk */
#define KOCONVERT_FOLDER_LATER 0x100u   /* a batch's: the caller flushes the folder, once */

/* koConvertOptions.max_pixels beside a count: */
#define KOCONVERT_DEFAULT_MAX_PIXELS 0u     /* kohost's limit, 178,956,970 pixels */
#define KOCONVERT_NO_PIXEL_LIMIT UINT64_MAX /* no limit (kohost --max-pixels 0) */

/* One conversion's options. All zero but `size` is kohost convert without options. */
typedef struct koConvertOptions {
    uint32_t size;       /* sizeof(koConvertOptions), the record's version */
    uint32_t flags;      /* KOCONVERT_* flags */
    const char* type;    /* --to: "bmp", "png", "jpeg" or "tiff"; NULL: by the extension */
    int32_t quality;     /* -q: JPEG quality 1 to 100; 0: kohost's default (90) */
    int32_t frame;       /* --frame: a GIF's frame or a TIFF's page from 1; 0: the first */
    uint64_t max_pixels; /* most pixels a picture may have (width x height), see above */
} koConvertOptions;

KO_LAYOUT_CHECK(sizeof(koConvertOptions) == 32, koConvertOptions_size);
KO_LAYOUT_CHECK(offsetof(koConvertOptions, flags) == 4, koConvertOptions_flags);
KO_LAYOUT_CHECK(offsetof(koConvertOptions, type) == 8, koConvertOptions_type);
KO_LAYOUT_CHECK(offsetof(koConvertOptions, quality) == 16, koConvertOptions_quality);
KO_LAYOUT_CHECK(offsetof(koConvertOptions, frame) == 20, koConvertOptions_frame);
KO_LAYOUT_CHECK(offsetof(koConvertOptions, max_pixels) == 24, koConvertOptions_max_pixels);

typedef struct koConvertEngine koConvertEngine;

/* Opens an engine on the module file MODULE_PATH (kobmp.so, kobmp.dll). On success
 * *ENGINE is set and KOCONVERT_OK returned; otherwise *ENGINE is NULL and MESSAGE says
 * why. MESSAGE (CAPACITY bytes, may be NULL when CAPACITY is 0) always ends in a NUL,
 * cut short at a character's boundary when it does not fit. */
KOCONVERT_API int32_t koConvertOpen(const char* module_path, koConvertEngine** engine,
                                    char* message, size_t capacity);

/* Converts SOURCE into DESTINATION as `kohost convert SOURCE DESTINATION` does with
 * OPTIONS (NULL: none): the type of SOURCE comes from its content, that of DESTINATION
 * from options->type or its extension; it is written whole under a temporary name and
 * then renamed. "-" is standard input or output, as for kohost. MESSAGE gets what kohost
 * prints after "DESTINATION: " on success, or its error. */
KOCONVERT_API int32_t koConvertFile(koConvertEngine* engine, const char* source,
                                    const char* destination, const koConvertOptions* options,
                                    char* message, size_t capacity);

/* Closes an engine that no conversion uses any more; NULL is ignored. */
KOCONVERT_API void koConvertClose(koConvertEngine* engine);

#ifdef __cplusplus
}
#endif

#endif /* KOBMP_CONVERT_H */
