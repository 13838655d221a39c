// SPDX-License-Identifier: MIT
/* The host interface of the kobmp module, in C: the exported module record, every
 * request a host sends to the module entry and every service record the module sends
 * to the host function, the image record and pixel formats, and all codes.
 *
 * Plain C99, usable from C++. Records are exchanged by address, so their layout is the
 * interface: every offset is pinned below. 64-bit only (pointers are 8 bytes).
 * Layouts and codes are stable within major version 7. */
#ifndef KOBMP_KOBMP_H
#define KOBMP_KOBMP_H

#include <stddef.h>
#include <stdint.h>

#if !defined(UINTPTR_MAX) || UINTPTR_MAX != 0xFFFFFFFFFFFFFFFFu
#error "kobmp.h: the kobmp host interface is 64-bit only (pointers and handles are 8 bytes)"
#else

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The call shape ------------------------------------------------------------ */

/* The module entry and the host function (ko_call) have this one shape. A handle, a
 * function code and a parameter (a record's address, a host object's address or null);
 * zero means failure, any other result success. */
typedef int32_t (*koCallFunction)(uintptr_t handle, uint32_t code, void* parameter);

/* ---- Function codes: host to module entry -------------------------------------- */

#define KO_FN_HANDLE_CREATE_WIDE 0x10030000u
#define KO_FN_HANDLE_CREATE_NARROW 0x10030001u
#define KO_FN_HANDLE_DELETE 0x10030002u
#define KO_FN_FETCH_MODULE_INFO 0x10030004u
#define KO_FN_GET_PROPERTY_WIDE 0x10030008u
#define KO_FN_GET_PROPERTY_NARROW 0x10030009u
#define KO_FN_SET_PROPERTY_WIDE 0x1003000Au
#define KO_FN_SET_PROPERTY_NARROW 0x1003000Bu
/* The short save codes take a koSaveSettingsShortRecordWide or _Narrow: the parameter is
 * the address of that record, whose one field is the address of the prefix; never pass
 * the prefix itself. */
#define KO_FN_SAVE_SETTINGS_WIDE_SHORT 0x1003000Cu
#define KO_FN_SAVE_SETTINGS_NARROW_SHORT 0x1003000Du
#define KO_FN_SAVE_SETTINGS_WIDE 0x1003000Eu
#define KO_FN_SAVE_SETTINGS_NARROW 0x1003000Fu
#define KO_FN_RESERVED_OPERATION_1 0x10030010u
#define KO_FN_RESERVED_OPERATION_2 0x10030011u
#define KO_FN_INSTALL_HOST 0x1003FFFFu
#define KO_FN_BMP_LOAD 0x1104001Du
#define KO_FN_BMP_SAVE 0x11040020u /* file format number in the record (1) */
#define KO_FN_FORMAT_DESCRIBE 0x11040027u
#define KO_FN_BMP_SAVE_DEFAULT 0x11040029u /* file format number 1 */

/* ---- Function codes: module to host function ----------------------------------- */

/* Errors, handle 0. The text queries are the host's own, for its callers: the module
 * never sends them and its entry does not serve them. */
#define KO_FN_ERROR_TEXT_WIDE 0x10010000u
#define KO_FN_ERROR_TEXT_NARROW 0x10010001u
#define KO_FN_ERROR_REPORT_WIDE 0x10010002u
#define KO_FN_ERROR_REPORT_NARROW 0x10010003u
#define KO_FN_ERROR_BRACKET_OPEN 0x10010004u
#define KO_FN_ERROR_BRACKET_CLOSE 0x10010005u
/* Memory blocks, handle 0. */
#define KO_FN_MEMORY 0x10020000u
/* Sent while the library is being unloaded, handle 0, no record. */
#define KO_FN_DETACH_NOTICE 0x10030005u
/* Typed values and lists, handle 0. */
#define KO_FN_VALUE_RELEASE 0x10040001u
#define KO_FN_VALUE_CREATE 0x10040003u
#define KO_FN_VALUE_READ 0x10040008u
#define KO_FN_CHILD_FIND 0x10040009u
#define KO_FN_CHILD_ADD 0x1004000Cu
/* Property store, handle KO_PROPERTY_STORE. */
#define KO_FN_PROPERTY_READ 0x11000000u
#define KO_FN_PROPERTY_WRITE 0x11000002u
/* Image service, handle KO_IMAGE_SERVICE. */
#define KO_FN_IMAGE_CREATE 0x11040007u
#define KO_FN_IMAGE_RELEASE 0x1104000Au
#define KO_FN_IMAGE_SIZE 0x1104000Bu
#define KO_FN_IMAGE_CONVERT 0x1104000Cu

/* ---- Handles the module passes to the host ------------------------------------- */

#define KO_NO_HANDLE 0u
#define KO_PROPERTY_STORE 0xFFFF1100u
#define KO_IMAGE_SERVICE 0xFFFF1104u

/* ---- Error codes carried by every report ---------------------------------------- */

#define KO_ERR_NO_HOST 2           /* ENOENT: no host function; no report carries it */
#define KO_ERR_NO_MEMORY 12        /* ENOMEM; also a caller buffer too small */
#define KO_ERR_INVALID_ARGUMENT 22 /* EINVAL */
#define KO_ERR_INVALID_DATA 0x1000 /* the file's data */
#define KO_ERR_UNSUPPORTED_FUNCTION 0x1011

/* ---- Value types, list modes and option ids ------------------------------------- */

#define KO_TYPE_INTEGER 1u /* one 32-bit integer */
#define KO_TYPE_LIST 128u
#define KO_TYPE_BYTES 129u
#define KO_TYPE_TEXT 130u /* narrow text */

#define KO_CHILD_ADD_MODE 0x200u
#define KO_CHILD_FIND_MODE 4u

/* Children of a save's option list, each one 32-bit integer; non-zero means on. */
#define KO_OPTION_FORCE24BPP 0x11050000u
#define KO_OPTION_ENABLE_RLE 0x11050001u

/* The settings of a handle, by the names the property requests (KO_FN_GET_PROPERTY_*,
 * KO_FN_SET_PROPERTY_*) take; the host's store keeps them under a path as
 * "PATH/bmp/enablerle". Their values are decimal text (0 or 1), and they do for a save
 * through the handle what the option of the same name does in an option list. Narrow
 * text; the _W forms are the same names as wide text. */
#define KO_SETTING_FORCE24BPP "bmp/force24bpp"
#define KO_SETTING_ENABLE_RLE "bmp/enablerle"
#define KO_SETTING_FORCE24BPP_W KO_WIDE_TEXT_(KO_SETTING_FORCE24BPP)
#define KO_SETTING_ENABLE_RLE_W KO_WIDE_TEXT_(KO_SETTING_ENABLE_RLE)
/* A narrow string literal, named by a macro, as a wide one. */
#define KO_WIDE_TEXT_(literal) KO_WIDE_PASTE_(literal)
#define KO_WIDE_PASTE_(literal) L##literal

/* Alpha that other readers see, a save option and handle setting of this module's own:
 * non-zero writes a picture with alpha (KO_PF_RGBA32, KO_PF_BGRA32) as a 32-bit file
 * with a 124-byte header, bit fields 00FF0000, 0000FF00, 000000FF and FF000000 and the
 * sRGB colour space, and never as a palette file. Off by default, so that saves without
 * it write what they always wrote. The handle setting is read and set by name; a
 * settings save does not store it, nor does a new handle load it. */
#define KO_OPTION_ALPHA_V5 0x110500C0u
#define KO_SETTING_ALPHA_V5 "bmp/alphav5"
#define KO_SETTING_ALPHA_V5_W KO_WIDE_TEXT_(KO_SETTING_ALPHA_V5)

/* ---- Pixel formats -------------------------------------------------------------- */

/* Every channel is a byte; alpha 255 is opaque, and loads keep alpha as the file stores
 * it. In a load request 0 means the file's own format. */
#define KO_PF_GRAY8 1  /* grey: 0 black, 255 white */
#define KO_PF_RGB24 6  /* red, green, blue */
#define KO_PF_BGR24 7  /* blue, green, red: BMP's 24-bit order */
#define KO_PF_RGBA32 8 /* red, green, blue, alpha */
#define KO_PF_BGRA32 9 /* blue, green, red, alpha: BMP's 32-bit order */
/* A host format that saves have the host convert to KO_PF_GRAY8; any other code is
 * converted to KO_PF_BGR24. */
#define KO_PF_HOST_GRAY 11

/* ---- Opaque host objects -------------------------------------------------------- */

/* The host's typed value or list; the module never looks inside. */
typedef struct koVariant koVariant;

/* The host's image record. The host allocates it and its pixels; the module uses the
 * first 44 bytes, and whatever follows belongs to the host. Row 0 is the top row; row y
 * starts at pixels + y * bytesPerLine. */
typedef struct koImage {
    uint64_t hostReserved;
    uint8_t* pixels;    /* may be null: a load then reads the headers alone */
    int32_t bufferSize; /* bytes the module may write from pixels on */
    int32_t format;     /* KO_PF_* or a host code */
    int32_t width;
    int32_t height;
    int32_t bytesPerLine; /* positive, at least width x bytes per pixel */
    int32_t xResolution;  /* pixels per metre, as in the file */
    int32_t yResolution;
} koImage;

/* ---- The exported record -------------------------------------------------------- */

#define KO_MODULE_TAG 0x6B6F0000u /* 'ko' in the high 16 bits */

/* The data symbol komoduleinfo: 40 bytes. */
typedef struct koModuleInfo {
    uint32_t tag;
    uint32_t version; /* one byte per component, major first: 0x07030109 */
    const char* description;
    const wchar_t* wideDescription;
    koCallFunction entry;
    uint32_t hostWord;
    uint32_t zero;
} koModuleInfo;

/* ---- Requests to the module entry ----------------------------------------------- */

/* KO_FN_INSTALL_HOST: send before anything else. A null hostFunction takes the host
 * function away again. */
typedef struct koInstallHost {
    koCallFunction hostFunction;
} koInstallHost;

/* KO_FN_FETCH_MODULE_INFO */
typedef struct koFetchModuleInfo {
    const koModuleInfo* info; /* out */
} koFetchModuleInfo;

/* KO_FN_HANDLE_CREATE_WIDE and KO_FN_HANDLE_CREATE_NARROW; a null or empty path means
 * "default". The entry's handle argument is not read. */
typedef struct koHandleCreateWide {
    void* unused;
    const wchar_t* path;
    uintptr_t handle; /* out */
} koHandleCreateWide;

typedef struct koHandleCreateNarrow {
    void* unused;
    const char* path;
    uintptr_t handle; /* out */
} koHandleCreateNarrow;

/* KO_FN_HANDLE_DELETE: deletes the handle in the record; the entry's handle argument is
 * not read. */
typedef struct koHandleDelete {
    uintptr_t handle;
} koHandleDelete;

/* The requests on a handle act on the entry's handle argument. The narrow records' texts
 * are converted with the current locale, and refused (22) unless they convert whole. */

/* KO_FN_GET_PROPERTY_WIDE and _NARROW: a setting as text. */
typedef struct koGetPropertyRecordWide {
    const wchar_t* name;
    wchar_t* buffer;
    int32_t capacity; /* characters, terminator included */
} koGetPropertyRecordWide;

typedef struct koGetPropertyRecordNarrow {
    const char* name;
    char* buffer;
    int32_t capacity; /* bytes, terminator included */
} koGetPropertyRecordNarrow;

/* KO_FN_SET_PROPERTY_WIDE and _NARROW: a setting from text. */
typedef struct koSetPropertyRecordWide {
    const wchar_t* name;
    const wchar_t* text;
} koSetPropertyRecordWide;

typedef struct koSetPropertyRecordNarrow {
    const char* name;
    const char* text;
} koSetPropertyRecordNarrow;

/* KO_FN_SAVE_SETTINGS_WIDE and _NARROW: the settings written under prefix + "/" + name. */
typedef struct koSaveSettingsRecordWide {
    const wchar_t* prefix;
    int32_t saveOption; /* accepted, not used */
} koSaveSettingsRecordWide;

typedef struct koSaveSettingsRecordNarrow {
    const char* prefix;
    int32_t saveOption;
} koSaveSettingsRecordNarrow;

/* KO_FN_SAVE_SETTINGS_WIDE_SHORT and _NARROW_SHORT: the same save with a save option of
 * 0, from a record of one field. The parameter is this record's address:
 *     koSaveSettingsShortRecordWide save = {L"viewer"};
 *     entry(handle, KO_FN_SAVE_SETTINGS_WIDE_SHORT, &save);  */
typedef struct koSaveSettingsShortRecordWide {
    const wchar_t* prefix;
} koSaveSettingsShortRecordWide;

typedef struct koSaveSettingsShortRecordNarrow {
    const char* prefix;
} koSaveSettingsShortRecordNarrow;

/* KO_FN_BMP_LOAD */
typedef struct koLoadRequest {
    koImage* image;
    const uint8_t* data;
    int32_t length;
    int32_t wantedFormat; /* 0: the file's own format */
} koLoadRequest;

/* KO_FN_BMP_SAVE and KO_FN_BMP_SAVE_DEFAULT */
typedef struct koSaveRequest {
    koImage* image;
    void** output;      /* *output: a caller buffer, or null for a host memory block */
    int32_t* length;    /* in: the caller buffer's size; out: the file's length (as it was
                         * when the save fails) */
    int32_t fileFormat; /* read by KO_FN_BMP_SAVE only */
    koVariant* options; /* option list or null */
} koSaveRequest;

/* KO_FN_FORMAT_DESCRIBE: a list of three children: id 0 the format's name and id 1 its
 * file-name extension (the texts "bmp"), id 2 the bytes "BM" that begin its files. */
typedef struct koDescribeRequest {
    koVariant* list; /* out; belongs to the host, also after a failure */
} koDescribeRequest;

/* ---- Service records: module to host function ----------------------------------- */

/* KO_FN_ERROR_REPORT_WIDE (wchar_t format) and _NARROW (char format). */
typedef struct koErrorReport {
    uint32_t reserved;  /* always 0 */
    int32_t code;       /* KO_ERR_* */
    const void* format; /* printf-style with %i, %08x and (wide only) %ls; may be null */
    /* The format's arguments. Windows: the va_list value itself (a pointer to the first
     * argument slot). Elsewhere va_list is not a plain pointer, so this is the address of
     * a va_list object, which the host copies with va_copy. */
    void* arguments;
} koErrorReport;

/* KO_FN_ERROR_TEXT_WIDE and _NARROW: the current error as text. */
typedef struct koErrorText {
    int32_t code;     /* out */
    void* buffer;     /* out, may be null */
    int32_t capacity; /* characters, terminator included */
} koErrorText;

/* KO_FN_MEMORY: allocate (block null on entry) or free (size 0). */
typedef struct koMemoryRequest {
    void* block;
    int32_t size;
} koMemoryRequest;

/* KO_FN_VALUE_CREATE */
typedef struct koValueCreate {
    koVariant* value; /* out */
    uint32_t id;
    uint32_t type;        /* KO_TYPE_* */
    uint32_t elementSize; /* bytes of one element */
    uint32_t count;       /* elements: data holds elementSize x count bytes */
    const void* data;
} koValueCreate;

/* KO_FN_CHILD_ADD */
typedef struct koChildAdd {
    koVariant* list;
    uint32_t mode; /* always KO_CHILD_ADD_MODE */
    uint32_t zero1;
    uint32_t zero2;
    uint32_t notSet;
    koVariant* child;
} koChildAdd;

/* KO_FN_CHILD_FIND */
typedef struct koChildFind {
    koVariant* list;
    uint32_t mode; /* always KO_CHILD_FIND_MODE */
    uint32_t id;
    uint32_t zero;
    uint32_t notSet;
    koVariant* child; /* out */
} koChildFind;

/* KO_FN_VALUE_READ: a value as one 32-bit integer. */
typedef struct koValueRead {
    koVariant* value;
    uint32_t notSet;
    uint32_t type;
    uint32_t elementSize;
    uint32_t count;
    void* destination;
    int32_t destinationSize;
} koValueRead;

/* KO_FN_PROPERTY_READ: a named property as text. */
typedef struct koPropertyRead {
    const wchar_t* name;
    wchar_t* buffer;
    int32_t capacity; /* characters, terminator included; the module asks for 31 */
} koPropertyRead;

/* KO_FN_PROPERTY_WRITE */
typedef struct koPropertyWrite {
    const wchar_t* name;
    const wchar_t* text;
} koPropertyWrite;

/* KO_FN_IMAGE_CREATE */
typedef struct koImageCreate {
    koImage* image; /* out */
} koImageCreate;

/* KO_FN_IMAGE_SIZE */
typedef struct koImageSize {
    koImage* image;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t zero;
} koImageSize;

/* KO_FN_IMAGE_CONVERT; destination may be the source itself. */
typedef struct koImageConvert {
    koImage* destination;
    koImage* source;
    int32_t format;
    int32_t width;
    int32_t height;
    int32_t zero;
} koImageConvert;

#ifdef __cplusplus
}
#endif

/* ---- Layout checks -------------------------------------------------------------- */

#if defined(__cplusplus)
#define KO_LAYOUT_CHECK(condition, name) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KO_LAYOUT_CHECK(condition, name) _Static_assert(condition, #name)
#else
#define KO_LAYOUT_CHECK(condition, name) typedef char ko_layout_check_##name[(condition) ? 1 : -1]
#endif

KO_LAYOUT_CHECK(sizeof(void*) == 8, pointer_size);
KO_LAYOUT_CHECK(sizeof(koImage) == 48, koImage_size);
KO_LAYOUT_CHECK(offsetof(koImage, pixels) == 8, koImage_pixels);
KO_LAYOUT_CHECK(offsetof(koImage, bufferSize) == 16, koImage_bufferSize);
KO_LAYOUT_CHECK(offsetof(koImage, format) == 20, koImage_format);
KO_LAYOUT_CHECK(offsetof(koImage, width) == 24, koImage_width);
KO_LAYOUT_CHECK(offsetof(koImage, height) == 28, koImage_height);
KO_LAYOUT_CHECK(offsetof(koImage, bytesPerLine) == 32, koImage_bytesPerLine);
KO_LAYOUT_CHECK(offsetof(koImage, xResolution) == 36, koImage_xResolution);
KO_LAYOUT_CHECK(offsetof(koImage, yResolution) == 40, koImage_yResolution);
KO_LAYOUT_CHECK(sizeof(koModuleInfo) == 40, koModuleInfo_size);
KO_LAYOUT_CHECK(offsetof(koModuleInfo, version) == 4, koModuleInfo_version);
KO_LAYOUT_CHECK(offsetof(koModuleInfo, description) == 8, koModuleInfo_description);
KO_LAYOUT_CHECK(offsetof(koModuleInfo, wideDescription) == 16, koModuleInfo_wideDescription);
KO_LAYOUT_CHECK(offsetof(koModuleInfo, entry) == 24, koModuleInfo_entry);
KO_LAYOUT_CHECK(offsetof(koModuleInfo, hostWord) == 32, koModuleInfo_hostWord);
KO_LAYOUT_CHECK(offsetof(koModuleInfo, zero) == 36, koModuleInfo_zero);
KO_LAYOUT_CHECK(offsetof(koHandleCreateWide, path) == 8, koHandleCreateWide_path);
KO_LAYOUT_CHECK(offsetof(koHandleCreateWide, handle) == 16, koHandleCreateWide_handle);
KO_LAYOUT_CHECK(offsetof(koHandleCreateNarrow, path) == 8, koHandleCreateNarrow_path);
KO_LAYOUT_CHECK(offsetof(koHandleCreateNarrow, handle) == 16, koHandleCreateNarrow_handle);
KO_LAYOUT_CHECK(offsetof(koGetPropertyRecordWide, buffer) == 8, koGetPropertyRecordWide_buffer);
KO_LAYOUT_CHECK(offsetof(koGetPropertyRecordWide, capacity) == 16,
                koGetPropertyRecordWide_capacity);
KO_LAYOUT_CHECK(offsetof(koGetPropertyRecordNarrow, buffer) == 8, koGetPropertyRecordNarrow_buffer);
KO_LAYOUT_CHECK(offsetof(koGetPropertyRecordNarrow, capacity) == 16,
                koGetPropertyRecordNarrow_capacity);
KO_LAYOUT_CHECK(offsetof(koSetPropertyRecordWide, text) == 8, koSetPropertyRecordWide_text);
KO_LAYOUT_CHECK(offsetof(koSetPropertyRecordNarrow, text) == 8, koSetPropertyRecordNarrow_text);
KO_LAYOUT_CHECK(offsetof(koSaveSettingsRecordWide, saveOption) == 8,
                koSaveSettingsRecordWide_saveOption);
KO_LAYOUT_CHECK(offsetof(koSaveSettingsRecordNarrow, saveOption) == 8,
                koSaveSettingsRecordNarrow_saveOption);
KO_LAYOUT_CHECK(sizeof(koSaveSettingsShortRecordWide) == 8, koSaveSettingsShortRecordWide_size);
KO_LAYOUT_CHECK(offsetof(koSaveSettingsShortRecordWide, prefix) == 0,
                koSaveSettingsShortRecordWide_prefix);
KO_LAYOUT_CHECK(sizeof(koSaveSettingsShortRecordNarrow) == 8, koSaveSettingsShortRecordNarrow_size);
KO_LAYOUT_CHECK(offsetof(koSaveSettingsShortRecordNarrow, prefix) == 0,
                koSaveSettingsShortRecordNarrow_prefix);
KO_LAYOUT_CHECK(offsetof(koLoadRequest, data) == 8, koLoadRequest_data);
KO_LAYOUT_CHECK(offsetof(koLoadRequest, length) == 16, koLoadRequest_length);
KO_LAYOUT_CHECK(offsetof(koLoadRequest, wantedFormat) == 20, koLoadRequest_wantedFormat);
KO_LAYOUT_CHECK(offsetof(koSaveRequest, output) == 8, koSaveRequest_output);
KO_LAYOUT_CHECK(offsetof(koSaveRequest, length) == 16, koSaveRequest_length);
KO_LAYOUT_CHECK(offsetof(koSaveRequest, fileFormat) == 24, koSaveRequest_fileFormat);
KO_LAYOUT_CHECK(offsetof(koSaveRequest, options) == 32, koSaveRequest_options);
KO_LAYOUT_CHECK(offsetof(koErrorReport, code) == 4, koErrorReport_code);
KO_LAYOUT_CHECK(offsetof(koErrorReport, format) == 8, koErrorReport_format);
KO_LAYOUT_CHECK(offsetof(koErrorReport, arguments) == 16, koErrorReport_arguments);
KO_LAYOUT_CHECK(offsetof(koErrorText, buffer) == 8, koErrorText_buffer);
KO_LAYOUT_CHECK(offsetof(koErrorText, capacity) == 16, koErrorText_capacity);
KO_LAYOUT_CHECK(offsetof(koMemoryRequest, size) == 8, koMemoryRequest_size);
KO_LAYOUT_CHECK(offsetof(koValueCreate, id) == 8, koValueCreate_id);
KO_LAYOUT_CHECK(offsetof(koValueCreate, type) == 12, koValueCreate_type);
KO_LAYOUT_CHECK(offsetof(koValueCreate, elementSize) == 16, koValueCreate_elementSize);
KO_LAYOUT_CHECK(offsetof(koValueCreate, count) == 20, koValueCreate_count);
KO_LAYOUT_CHECK(offsetof(koValueCreate, data) == 24, koValueCreate_data);
KO_LAYOUT_CHECK(offsetof(koChildAdd, mode) == 8, koChildAdd_mode);
KO_LAYOUT_CHECK(offsetof(koChildAdd, zero1) == 12, koChildAdd_zero1);
KO_LAYOUT_CHECK(offsetof(koChildAdd, zero2) == 16, koChildAdd_zero2);
KO_LAYOUT_CHECK(offsetof(koChildAdd, notSet) == 20, koChildAdd_notSet);
KO_LAYOUT_CHECK(offsetof(koChildAdd, child) == 24, koChildAdd_child);
KO_LAYOUT_CHECK(offsetof(koChildFind, mode) == 8, koChildFind_mode);
KO_LAYOUT_CHECK(offsetof(koChildFind, id) == 12, koChildFind_id);
KO_LAYOUT_CHECK(offsetof(koChildFind, zero) == 16, koChildFind_zero);
KO_LAYOUT_CHECK(offsetof(koChildFind, child) == 24, koChildFind_child);
KO_LAYOUT_CHECK(offsetof(koValueRead, type) == 12, koValueRead_type);
KO_LAYOUT_CHECK(offsetof(koValueRead, elementSize) == 16, koValueRead_elementSize);
KO_LAYOUT_CHECK(offsetof(koValueRead, count) == 20, koValueRead_count);
KO_LAYOUT_CHECK(offsetof(koValueRead, destination) == 24, koValueRead_destination);
KO_LAYOUT_CHECK(offsetof(koValueRead, destinationSize) == 32, koValueRead_destinationSize);
KO_LAYOUT_CHECK(offsetof(koPropertyRead, buffer) == 8, koPropertyRead_buffer);
KO_LAYOUT_CHECK(offsetof(koPropertyRead, capacity) == 16, koPropertyRead_capacity);
KO_LAYOUT_CHECK(offsetof(koPropertyWrite, text) == 8, koPropertyWrite_text);
KO_LAYOUT_CHECK(offsetof(koImageSize, format) == 8, koImageSize_format);
KO_LAYOUT_CHECK(offsetof(koImageSize, width) == 12, koImageSize_width);
KO_LAYOUT_CHECK(offsetof(koImageSize, height) == 16, koImageSize_height);
KO_LAYOUT_CHECK(offsetof(koImageSize, zero) == 20, koImageSize_zero);
KO_LAYOUT_CHECK(offsetof(koImageConvert, source) == 8, koImageConvert_source);
KO_LAYOUT_CHECK(offsetof(koImageConvert, format) == 16, koImageConvert_format);
KO_LAYOUT_CHECK(offsetof(koImageConvert, width) == 20, koImageConvert_width);
KO_LAYOUT_CHECK(offsetof(koImageConvert, height) == 24, koImageConvert_height);
KO_LAYOUT_CHECK(offsetof(koImageConvert, zero) == 28, koImageConvert_zero);

/* ---- The host checker, kobmp-hostcheck ----------------------------------------- */

/* kobmp-hostcheck is a module that a host loads in place of kobmp to have its ko_call
 * checked against the host guide. KO_FN_HOST_CHECK runs the checks (and so does the
 * describe request, 0x11040027); kobmp itself refuses this code with error 0x1011. The
 * record may be null: the report then goes to standard error alone. */
#define KO_FN_HOST_CHECK 0x110400C0u
#define KO_HOST_CHECK_QUIET 1u      /* flags: nothing on standard error */
#define KO_HOST_CHECK_ONE_THREAD 2u /* flags: the host calls from one thread alone */

#ifdef __cplusplus
extern "C" {
#endif

/* What the host holds for modules: memory blocks, values and images not yet given
 * back; -1 where the host does not count. */
typedef struct koHostObjectCounts {
    int64_t blocks;
    int64_t values;
    int64_t images;
} koHostObjectCounts;

/* Fills the counts and answers non-zero, or answers 0 when it cannot count. */
typedef int32_t (*koHostCountFunction)(koHostObjectCounts* counts);

/* KO_FN_HOST_CHECK. Every field but the outs may be 0 or null. */
typedef struct koHostCheckRequest {
    const char* reportFile;           /* the report also goes to this file (fopen "w") */
    char* text;                       /* the report also goes here, as UTF-8 */
    int32_t capacity;                 /* bytes of text, terminator included */
    int32_t length;                   /* out: the report's length, terminator excluded */
    koImage* image;                   /* a host image to size, as in a load; null: created */
    koHostCountFunction countObjects; /* null: leaks are not checked */
    int32_t hostFormat;               /* a host format to convert to and from */
    uint32_t flags;                   /* KO_HOST_CHECK_* */
    int32_t deviations;               /* out: answers that break a rule of the guide */
    int32_t unserved;                 /* out: services the host does not serve */
} koHostCheckRequest;

#ifdef __cplusplus
}
#endif

KO_LAYOUT_CHECK(sizeof(koHostObjectCounts) == 24, koHostObjectCounts_size);
KO_LAYOUT_CHECK(offsetof(koHostObjectCounts, values) == 8, koHostObjectCounts_values);
KO_LAYOUT_CHECK(offsetof(koHostObjectCounts, images) == 16, koHostObjectCounts_images);
KO_LAYOUT_CHECK(sizeof(koHostCheckRequest) == 56, koHostCheckRequest_size);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, text) == 8, koHostCheckRequest_text);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, capacity) == 16, koHostCheckRequest_capacity);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, length) == 20, koHostCheckRequest_length);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, image) == 24, koHostCheckRequest_image);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, countObjects) == 32, koHostCheckRequest_countObjects);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, hostFormat) == 40, koHostCheckRequest_hostFormat);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, flags) == 44, koHostCheckRequest_flags);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, deviations) == 48, koHostCheckRequest_deviations);
KO_LAYOUT_CHECK(offsetof(koHostCheckRequest, unserved) == 52, koHostCheckRequest_unserved);

/* ---- Requests of our own: inspect, and a load of every kind ------------------- */

/* Beside the classic requests (KO_FN_BMP_LOAD and the saves), which stay as they are,
 * the module serves two requests that read every kind of BMP file people have:
 * - KO_FN_BMP_INSPECT reads the headers alone, with every check a load makes (the
 *   depth and compression pairing, the masks, the palette, the pixel data's extent),
 *   and answers a koBmpInfo; no image, no pixels. Given only a file's first bytes it
 *   answers, or fails with KO_ERR_NEED_MORE_DATA and says in info->headerBytes how many
 *   leading bytes it needs before it can.
 * - KO_FN_BMP_LOAD_ANY takes a koLoadRequest, as KO_FN_BMP_LOAD does, and reads all
 *   the classic load reads plus top-down rows, bit fields of 16 and 32 bits (any
 *   contiguous masks, an alpha mask as real alpha), OS/2 1.x and 2.x headers, 2- and
 *   64-bit files, OS/2 24-bit run-length and Huffman 1D. Channels narrower than 8 bits
 *   are widened by bit replication (5-bit 31 gives 255), wider ones rounded.
 * A kind they do not read is refused with a code of its own and a message naming it,
 * apart from damaged data (KO_ERR_INVALID_DATA). Inspect refuses what the load refuses,
 * with the same code and message; after the refusal of an embedded JPEG or PNG stream
 * its koBmpInfo is filled all the same (after others, as far as the headers were read). */
#define KO_FN_BMP_INSPECT 0x110400C1u
#define KO_FN_BMP_LOAD_ANY 0x110400C2u

#define KO_ERR_UNSUPPORTED_KIND 0x1001 /* a kind of BMP file the module does not read */
#define KO_ERR_EMBEDDED_JPEG 0x1002    /* compression 4: a JPEG stream inside a BMP file */
#define KO_ERR_EMBEDDED_PNG 0x1003     /* compression 5: a PNG stream inside a BMP file */
#define KO_ERR_NEED_MORE_DATA 0x1004   /* inspect: the bytes given end inside the headers */

/* koBmpInfo.headerKind */
#define KO_BMP_HEADER_WINDOWS 1        /* 40, 52, 56, 108 or 124 bytes */
#define KO_BMP_HEADER_OS2_V1 2         /* 12 bytes: 16-bit sizes, 3-byte palette entries */
#define KO_BMP_HEADER_OS2_V2 3         /* 16 to 64 bytes (not 40, 52 or 56) */

/* koBmpInfo.rowOrder */
#define KO_BMP_ROWS_BOTTOM_UP 0
#define KO_BMP_ROWS_TOP_DOWN 1 /* a negative height in the file */

/* koBmpInfo.coding: what the compression field means for the header kind. */
#define KO_BMP_CODING_NONE 0
#define KO_BMP_CODING_RLE8 1
#define KO_BMP_CODING_RLE4 2
#define KO_BMP_CODING_BIT_FIELDS 3
#define KO_BMP_CODING_JPEG 4
#define KO_BMP_CODING_PNG 5
#define KO_BMP_CODING_ALPHA_BIT_FIELDS 6
#define KO_BMP_CODING_HUFFMAN_1D 7 /* OS/2 2.x, compression 3 */
#define KO_BMP_CODING_RLE24 8      /* OS/2 2.x, compression 4 */
#define KO_BMP_CODING_OTHER 255    /* a compression no kind names */

/* koBmpInfo.alpha: where a load of every kind takes alpha from. */
#define KO_BMP_ALPHA_NONE 0
#define KO_BMP_ALPHA_PIXELS 1  /* 32- and 64-bit files without masks: the pixels' fourth channel */
#define KO_BMP_ALPHA_MASK 2    /* an alpha mask */
#define KO_BMP_ALPHA_PALETTE 3 /* palette fourth bytes neither all 0 nor all 255 */

/* koBmpInfo.profileKind (V5 headers) */
#define KO_BMP_PROFILE_NONE 0
#define KO_BMP_PROFILE_EMBEDDED 1 /* an ICC profile at profileOffset */
#define KO_BMP_PROFILE_LINKED 2   /* a file name (narrow text, profileLength bytes) */

#ifdef __cplusplus
extern "C" {
#endif

/* What inspect answers: 136 bytes. Offsets count from the file's first byte. */
typedef struct koBmpInfo {
    uint32_t headerKind; /* KO_BMP_HEADER_* */
    uint32_t headerSize; /* the information header's bytes: 12, 16 to 64, 108, 124 */
    int32_t width;
    int32_t height;      /* rows, 0 or more whatever the row order */
    uint32_t rowOrder;   /* KO_BMP_ROWS_* */
    int32_t depth;       /* bits per pixel: 1, 2, 4, 8, 16, 24, 32, 64 (0 for JPEG, PNG) */
    int32_t compression; /* the field as stored */
    uint32_t coding;     /* KO_BMP_CODING_* */
    uint32_t redMask;    /* 16- and 32-bit files: the masks in effect, the default */
    uint32_t greenMask;  /* ones when the file gives none; 0 for other depths */
    uint32_t blueMask;
    uint32_t alphaMask;
    int32_t paletteLength;    /* entries the load uses */
    int32_t paletteEntrySize; /* 3 (OS/2 1.x) or 4; 0 without a palette */
    uint32_t alpha;           /* KO_BMP_ALPHA_* */
    int32_t naturalFormat;    /* KO_PF_* a load of every kind gives for wanted format 0 */
    int32_t xResolution;      /* pixels per metre, as in the file */
    int32_t yResolution;
    uint32_t colorSpace;  /* V4 and V5 headers: the colour-space type; 0 otherwise */
    uint32_t profileKind; /* KO_BMP_PROFILE_* */
    int64_t profileOffset;
    int64_t profileLength;
    int64_t paletteOffset;
    int64_t pixelDataOffset; /* JPEG and PNG: the embedded stream */
    int64_t pixelDataLength;
    int64_t headerBytes; /* leading bytes the headers and palette take; after
                          * KO_ERR_NEED_MORE_DATA, the leading bytes inspect needs next */
    int64_t fileBytes;   /* leading bytes a load reads: the pixel data's end */
} koBmpInfo;

/* KO_FN_BMP_INSPECT */
typedef struct koBmpInspectRequest {
    const uint8_t* data;
    int64_t length;     /* bytes at data */
    int64_t fileLength; /* the whole file's bytes when data holds only its start; 0 when
                         * data is the whole file; -1 when not known (the pixel data's
                         * extent is then left to the caller: info->fileBytes) */
    koBmpInfo* info;    /* out */
} koBmpInspectRequest;

#ifdef __cplusplus
}
#endif

KO_LAYOUT_CHECK(sizeof(koBmpInfo) == 136, koBmpInfo_size);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, headerSize) == 4, koBmpInfo_headerSize);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, width) == 8, koBmpInfo_width);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, height) == 12, koBmpInfo_height);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, rowOrder) == 16, koBmpInfo_rowOrder);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, depth) == 20, koBmpInfo_depth);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, compression) == 24, koBmpInfo_compression);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, coding) == 28, koBmpInfo_coding);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, redMask) == 32, koBmpInfo_redMask);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, greenMask) == 36, koBmpInfo_greenMask);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, blueMask) == 40, koBmpInfo_blueMask);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, alphaMask) == 44, koBmpInfo_alphaMask);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, paletteLength) == 48, koBmpInfo_paletteLength);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, paletteEntrySize) == 52, koBmpInfo_paletteEntrySize);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, alpha) == 56, koBmpInfo_alpha);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, naturalFormat) == 60, koBmpInfo_naturalFormat);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, xResolution) == 64, koBmpInfo_xResolution);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, yResolution) == 68, koBmpInfo_yResolution);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, colorSpace) == 72, koBmpInfo_colorSpace);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, profileKind) == 76, koBmpInfo_profileKind);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, profileOffset) == 80, koBmpInfo_profileOffset);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, profileLength) == 88, koBmpInfo_profileLength);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, paletteOffset) == 96, koBmpInfo_paletteOffset);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, pixelDataOffset) == 104, koBmpInfo_pixelDataOffset);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, pixelDataLength) == 112, koBmpInfo_pixelDataLength);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, headerBytes) == 120, koBmpInfo_headerBytes);
KO_LAYOUT_CHECK(offsetof(koBmpInfo, fileBytes) == 128, koBmpInfo_fileBytes);
KO_LAYOUT_CHECK(sizeof(koBmpInspectRequest) == 32, koBmpInspectRequest_size);
KO_LAYOUT_CHECK(offsetof(koBmpInspectRequest, length) == 8, koBmpInspectRequest_length);
KO_LAYOUT_CHECK(offsetof(koBmpInspectRequest, fileLength) == 16, koBmpInspectRequest_fileLength);
KO_LAYOUT_CHECK(offsetof(koBmpInspectRequest, info) == 24, koBmpInspectRequest_info);

#endif /* 64-bit */
#endif /* KOBMP_KOBMP_H */
