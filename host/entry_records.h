// Records a host passes to the module entry, and the exported module record.
// Offsets are part of the interface and are pinned below; pointers are 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_codes.h"

struct koImage;
struct koVariant;

// The exported data record `komoduleinfo`: 40 bytes.
struct koModuleInfo {
    std::uint32_t tag;      // 'ko' in the high 16 bits
    std::uint32_t version;  // one byte per component, major first
    const char* description;
    const wchar_t* wideDescription;
    koCallFunction entry;
    std::uint32_t hostWord;
    std::uint32_t zero;
};

inline constexpr std::uint32_t koModuleTag = 0x6B6F0000;

// 0x1003FFFF
struct koInstallHost {
    koCallFunction hostFunction;
};

// 0x10030004
struct koFetchModuleInfo {
    const koModuleInfo* info;  // out
};

// 0x10030000 (wchar_t path) and 0x10030001 (char path).
template <class Char>
struct koHandleCreate {
    void* unused;
    const Char* path;  // null or empty: "default"
    std::uintptr_t handle;  // out
};

// 0x10030002
struct koHandleDelete {
    std::uintptr_t handle;
};

// 0x10030008 (wide) and 0x10030009 (narrow): a setting as text.
template <class Char>
struct koGetPropertyRecord {
    const Char* name;
    Char* buffer;
    std::int32_t capacity;  // characters (bytes for narrow text)
};

// 0x1003000A (wide) and 0x1003000B (narrow): a setting from text.
template <class Char>
struct koSetPropertyRecord {
    const Char* name;
    const Char* text;
};

// 0x1003000E (wide) and 0x1003000F (narrow); 0x1003000C and 0x1003000D carry the prefix alone.
template <class Char>
struct koSaveSettingsRecord {
    const Char* prefix;
    std::int32_t saveOption;  // accepted, not used
};

// 0x1104001D
struct koLoadRequest {
    koImage* image;
    const std::uint8_t* data;
    std::int32_t length;
    std::int32_t wantedFormat;  // 0: the file's natural format
};

// 0x11040020 and 0x11040029
struct koSaveRequest {
    koImage* image;
    void** output;          // output pointer: a caller buffer, or null for a host block
    std::int32_t* length;   // output length
    std::int32_t fileFormat;  // read by 0x11040020 only
    koVariant* options;     // option list or null
};

// 0x11040027
struct koDescribeRequest {
    koVariant* list;  // out
};

static_assert(sizeof(koModuleInfo) == 40);
static_assert(offsetof(koModuleInfo, version) == 4);
static_assert(offsetof(koModuleInfo, description) == 8);
static_assert(offsetof(koModuleInfo, wideDescription) == 16);
static_assert(offsetof(koModuleInfo, entry) == 24);
static_assert(offsetof(koModuleInfo, hostWord) == 32);
static_assert(offsetof(koModuleInfo, zero) == 36);
static_assert(offsetof(koHandleCreate<wchar_t>, path) == 8);
static_assert(offsetof(koHandleCreate<wchar_t>, handle) == 16);
static_assert(offsetof(koHandleCreate<char>, handle) == 16);
static_assert(offsetof(koGetPropertyRecord<wchar_t>, buffer) == 8);
static_assert(offsetof(koGetPropertyRecord<wchar_t>, capacity) == 16);
static_assert(offsetof(koGetPropertyRecord<char>, capacity) == 16);
static_assert(offsetof(koSetPropertyRecord<wchar_t>, text) == 8);
static_assert(offsetof(koSaveSettingsRecord<wchar_t>, saveOption) == 8);
static_assert(offsetof(koSaveSettingsRecord<char>, saveOption) == 8);
static_assert(offsetof(koLoadRequest, data) == 8);
static_assert(offsetof(koLoadRequest, length) == 16);
static_assert(offsetof(koLoadRequest, wantedFormat) == 20);
static_assert(offsetof(koSaveRequest, output) == 8);
static_assert(offsetof(koSaveRequest, length) == 16);
static_assert(offsetof(koSaveRequest, fileFormat) == 24);
static_assert(offsetof(koSaveRequest, options) == 32);
