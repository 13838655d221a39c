// SPDX-License-Identifier: MIT
// C++ names over the C host interface <kobmp/kobmp.h>: typed constants in namespaces,
// and the wide and narrow request records as templates over the character type. Every
// value and layout comes from the C header; nothing here changes a byte.
#pragma once

#include <cstdint>

#include <kobmp/kobmp.h>

namespace kofn {
// Errors (handle 0).
inline constexpr std::uint32_t errorTextWide = KO_FN_ERROR_TEXT_WIDE;
inline constexpr std::uint32_t errorTextNarrow = KO_FN_ERROR_TEXT_NARROW;
inline constexpr std::uint32_t errorReportWide = KO_FN_ERROR_REPORT_WIDE;
inline constexpr std::uint32_t errorReportNarrow = KO_FN_ERROR_REPORT_NARROW;
inline constexpr std::uint32_t errorBracketOpen = KO_FN_ERROR_BRACKET_OPEN;
inline constexpr std::uint32_t errorBracketClose = KO_FN_ERROR_BRACKET_CLOSE;

// Memory blocks (handle 0).
inline constexpr std::uint32_t memory = KO_FN_MEMORY;

// Module entry: host function, module record, handles and their settings.
inline constexpr std::uint32_t handleCreateWide = KO_FN_HANDLE_CREATE_WIDE;
inline constexpr std::uint32_t handleCreateNarrow = KO_FN_HANDLE_CREATE_NARROW;
inline constexpr std::uint32_t handleDelete = KO_FN_HANDLE_DELETE;
inline constexpr std::uint32_t fetchModuleInfo = KO_FN_FETCH_MODULE_INFO;
inline constexpr std::uint32_t detachNotice = KO_FN_DETACH_NOTICE;  // module to host
inline constexpr std::uint32_t getPropertyWide = KO_FN_GET_PROPERTY_WIDE;
inline constexpr std::uint32_t getPropertyNarrow = KO_FN_GET_PROPERTY_NARROW;
inline constexpr std::uint32_t setPropertyWide = KO_FN_SET_PROPERTY_WIDE;
inline constexpr std::uint32_t setPropertyNarrow = KO_FN_SET_PROPERTY_NARROW;
inline constexpr std::uint32_t saveSettingsWideShort = KO_FN_SAVE_SETTINGS_WIDE_SHORT;
inline constexpr std::uint32_t saveSettingsNarrowShort = KO_FN_SAVE_SETTINGS_NARROW_SHORT;
inline constexpr std::uint32_t saveSettingsWide = KO_FN_SAVE_SETTINGS_WIDE;
inline constexpr std::uint32_t saveSettingsNarrow = KO_FN_SAVE_SETTINGS_NARROW;
inline constexpr std::uint32_t reservedOperation1 = KO_FN_RESERVED_OPERATION_1;
inline constexpr std::uint32_t reservedOperation2 = KO_FN_RESERVED_OPERATION_2;
inline constexpr std::uint32_t installHost = KO_FN_INSTALL_HOST;

// Typed values and lists (handle 0).
inline constexpr std::uint32_t valueRelease = KO_FN_VALUE_RELEASE;
inline constexpr std::uint32_t valueCreate = KO_FN_VALUE_CREATE;
inline constexpr std::uint32_t valueRead = KO_FN_VALUE_READ;
inline constexpr std::uint32_t childFind = KO_FN_CHILD_FIND;
inline constexpr std::uint32_t childAdd = KO_FN_CHILD_ADD;

// Property store (handle koPropertyStore).
inline constexpr std::uint32_t propertyRead = KO_FN_PROPERTY_READ;
inline constexpr std::uint32_t propertyWrite = KO_FN_PROPERTY_WRITE;

// Image service (handle koImageService).
inline constexpr std::uint32_t imageCreate = KO_FN_IMAGE_CREATE;
inline constexpr std::uint32_t imageRelease = KO_FN_IMAGE_RELEASE;
inline constexpr std::uint32_t imageSize = KO_FN_IMAGE_SIZE;
inline constexpr std::uint32_t imageConvert = KO_FN_IMAGE_CONVERT;

// Module-level image functions of the BMP module.
inline constexpr std::uint32_t bmpLoad = KO_FN_BMP_LOAD;
inline constexpr std::uint32_t bmpSave = KO_FN_BMP_SAVE;  // file format number in the record
inline constexpr std::uint32_t formatDescribe = KO_FN_FORMAT_DESCRIBE;
inline constexpr std::uint32_t bmpSaveDefault = KO_FN_BMP_SAVE_DEFAULT;  // file format number 1
}  // namespace kofn

// Handles the module passes to the host.
inline constexpr std::uintptr_t koNoHandle = KO_NO_HANDLE;
inline constexpr std::uintptr_t koPropertyStore = KO_PROPERTY_STORE;
inline constexpr std::uintptr_t koImageService = KO_IMAGE_SERVICE;

// Error codes carried by every report; 2, 12 and 22 are ENOENT, ENOMEM and EINVAL.
namespace koerr {
inline constexpr std::int32_t noHost = KO_ERR_NO_HOST;
inline constexpr std::int32_t noMemory = KO_ERR_NO_MEMORY;
inline constexpr std::int32_t invalidArgument = KO_ERR_INVALID_ARGUMENT;
inline constexpr std::int32_t invalidData = KO_ERR_INVALID_DATA;
inline constexpr std::int32_t unsupportedFunction = KO_ERR_UNSUPPORTED_FUNCTION;
}  // namespace koerr

// Value types of koVariant.
namespace kotype {
inline constexpr std::uint32_t integer = KO_TYPE_INTEGER;
inline constexpr std::uint32_t list = KO_TYPE_LIST;
inline constexpr std::uint32_t bytes = KO_TYPE_BYTES;
inline constexpr std::uint32_t text = KO_TYPE_TEXT;
}  // namespace kotype

// Ids of the option list children that a save reads.
inline constexpr std::uint32_t koOptionForce24bpp = KO_OPTION_FORCE24BPP;
inline constexpr std::uint32_t koOptionEnableRle = KO_OPTION_ENABLE_RLE;
inline constexpr std::uint32_t koOptionAlphaV5 = KO_OPTION_ALPHA_V5;

// The settings of a handle, by name as wide text (KO_SETTING_FORCE24BPP and
// KO_SETTING_ENABLE_RLE are the narrow names).
inline constexpr const wchar_t* koSettingForce24bpp = KO_SETTING_FORCE24BPP_W;
inline constexpr const wchar_t* koSettingEnableRle = KO_SETTING_ENABLE_RLE_W;
inline constexpr const wchar_t* koSettingAlphaV5 = KO_SETTING_ALPHA_V5_W;

inline constexpr std::uint32_t koChildAddMode = KO_CHILD_ADD_MODE;
inline constexpr std::uint32_t koChildFindMode = KO_CHILD_FIND_MODE;

inline constexpr std::uint32_t koModuleTag = KO_MODULE_TAG;

// Pixel formats.
inline constexpr std::int32_t PF_GRAY8 = KO_PF_GRAY8;
inline constexpr std::int32_t PF_RGB24 = KO_PF_RGB24;
inline constexpr std::int32_t PF_BGR24 = KO_PF_BGR24;
inline constexpr std::int32_t PF_RGBA32 = KO_PF_RGBA32;
inline constexpr std::int32_t PF_BGRA32 = KO_PF_BGRA32;
inline constexpr std::int32_t PF_HOST_GRAY = KO_PF_HOST_GRAY;

// The records that come in a wide and a narrow form, by character type:
// koHandleCreate<wchar_t> is koHandleCreateWide, koHandleCreate<char> koHandleCreateNarrow.
template <class Char>
struct koHandleCreate;
template <>
struct koHandleCreate<wchar_t> : koHandleCreateWide {};
template <>
struct koHandleCreate<char> : koHandleCreateNarrow {};

template <class Char>
struct koGetPropertyRecord;
template <>
struct koGetPropertyRecord<wchar_t> : koGetPropertyRecordWide {};
template <>
struct koGetPropertyRecord<char> : koGetPropertyRecordNarrow {};

template <class Char>
struct koSetPropertyRecord;
template <>
struct koSetPropertyRecord<wchar_t> : koSetPropertyRecordWide {};
template <>
struct koSetPropertyRecord<char> : koSetPropertyRecordNarrow {};

template <class Char>
struct koSaveSettingsRecord;
template <>
struct koSaveSettingsRecord<wchar_t> : koSaveSettingsRecordWide {};
template <>
struct koSaveSettingsRecord<char> : koSaveSettingsRecordNarrow {};

template <class Char>
struct koSaveSettingsShortRecord;
template <>
struct koSaveSettingsShortRecord<wchar_t> : koSaveSettingsShortRecordWide {};
template <>
struct koSaveSettingsShortRecord<char> : koSaveSettingsShortRecordNarrow {};

static_assert(sizeof(koHandleCreate<wchar_t>) == sizeof(koHandleCreateWide));
static_assert(sizeof(koHandleCreate<char>) == sizeof(koHandleCreateNarrow));
static_assert(sizeof(koGetPropertyRecord<wchar_t>) == sizeof(koGetPropertyRecordWide));
static_assert(sizeof(koGetPropertyRecord<char>) == sizeof(koGetPropertyRecordNarrow));
static_assert(sizeof(koSetPropertyRecord<wchar_t>) == sizeof(koSetPropertyRecordWide));
static_assert(sizeof(koSetPropertyRecord<char>) == sizeof(koSetPropertyRecordNarrow));
static_assert(sizeof(koSaveSettingsRecord<wchar_t>) == sizeof(koSaveSettingsRecordWide));
static_assert(sizeof(koSaveSettingsRecord<char>) == sizeof(koSaveSettingsRecordNarrow));
static_assert(sizeof(koSaveSettingsShortRecord<wchar_t>) == sizeof(koSaveSettingsShortRecordWide));
static_assert(sizeof(koSaveSettingsShortRecord<char>) == sizeof(koSaveSettingsShortRecordNarrow));

// The host checker, kobmp-hostcheck: the request that runs it and its flags.
namespace kofn {
inline constexpr std::uint32_t hostCheck = KO_FN_HOST_CHECK;
}  // namespace kofn
inline constexpr std::uint32_t koHostCheckQuiet = KO_HOST_CHECK_QUIET;
inline constexpr std::uint32_t koHostCheckOneThread = KO_HOST_CHECK_ONE_THREAD;

// Requests of our own: inspect and a load of every kind, their refusal codes, and the
// values of the inspect answer's fields.
namespace kofn {
inline constexpr std::uint32_t bmpInspect = KO_FN_BMP_INSPECT;
inline constexpr std::uint32_t bmpLoadAny = KO_FN_BMP_LOAD_ANY;
}  // namespace kofn
namespace koerr {
inline constexpr std::int32_t unsupportedKind = KO_ERR_UNSUPPORTED_KIND;
inline constexpr std::int32_t embeddedJpeg = KO_ERR_EMBEDDED_JPEG;
inline constexpr std::int32_t embeddedPng = KO_ERR_EMBEDDED_PNG;
inline constexpr std::int32_t needMoreData = KO_ERR_NEED_MORE_DATA;
}  // namespace koerr
namespace kobmpinfo {
enum class HeaderKind : std::uint32_t {
    windows = KO_BMP_HEADER_WINDOWS,
    os2v1 = KO_BMP_HEADER_OS2_V1,
    os2v2 = KO_BMP_HEADER_OS2_V2,
};
enum class RowOrder : std::uint32_t {
    bottomUp = KO_BMP_ROWS_BOTTOM_UP,
    topDown = KO_BMP_ROWS_TOP_DOWN,
};
enum class Coding : std::uint32_t {
    none = KO_BMP_CODING_NONE,
    rle8 = KO_BMP_CODING_RLE8,
    rle4 = KO_BMP_CODING_RLE4,
    bitFields = KO_BMP_CODING_BIT_FIELDS,
    jpeg = KO_BMP_CODING_JPEG,
    png = KO_BMP_CODING_PNG,
    alphaBitFields = KO_BMP_CODING_ALPHA_BIT_FIELDS,
    huffman1d = KO_BMP_CODING_HUFFMAN_1D,
    rle24 = KO_BMP_CODING_RLE24,
    other = KO_BMP_CODING_OTHER,
};
enum class Alpha : std::uint32_t {
    none = KO_BMP_ALPHA_NONE,
    pixels = KO_BMP_ALPHA_PIXELS,
    mask = KO_BMP_ALPHA_MASK,
    palette = KO_BMP_ALPHA_PALETTE,
};
enum class Profile : std::uint32_t {
    none = KO_BMP_PROFILE_NONE,
    embedded = KO_BMP_PROFILE_EMBEDDED,
    linked = KO_BMP_PROFILE_LINKED,
};
}  // namespace kobmpinfo
