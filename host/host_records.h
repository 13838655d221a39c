// Parameter records of the host calls the module makes. Offsets are part of the
// host interface and are pinned below; pointers are 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct koImage;
struct koVariant;  // the host's typed value or list; opaque to the module

// 0x10010002 (wide format) and 0x10010003 (narrow format).
struct koErrorReport {
    std::uint32_t reserved;  // always 0
    std::int32_t code;
    const void* format;  // wchar_t or char, by function code; may be null
    // The variable arguments of the format. Windows: the va_list value itself (a pointer
    // to the first argument slot). Elsewhere va_list is not a plain pointer, so this is
    // the address of a va_list object, which the host copies with va_copy.
    void* arguments;
};

// 0x10010000 (wide) and 0x10010001 (narrow): the current error as text.
struct koErrorText {
    std::int32_t code;     // out
    void* buffer;          // out, may be null
    std::int32_t capacity; // characters, terminator included
};

// 0x10020000: allocate (block null on entry) or free (size 0).
struct koMemoryRequest {
    void* block;
    std::int32_t size;
};

// 0x10040003: create a value.
struct koValueCreate {
    koVariant* value;  // out
    std::uint32_t id;
    std::uint32_t type;
    std::uint32_t elementSize;
    std::uint32_t count;
    const void* data;
};

// 0x1004000C: add a value to a list.
struct koChildAdd {
    koVariant* list;
    std::uint32_t mode;   // always koChildAddMode
    std::uint32_t zero1;
    std::uint32_t zero2;
    std::uint32_t notSet;
    koVariant* child;
};

// 0x10040009: find the child with an id.
struct koChildFind {
    koVariant* list;
    std::uint32_t mode;  // always koChildFindMode
    std::uint32_t id;
    std::uint32_t zero;
    std::uint32_t notSet;
    koVariant* child;  // out
};

inline constexpr std::uint32_t koChildAddMode = 0x200;
inline constexpr std::uint32_t koChildFindMode = 4;

// 0x10040008: read a value as one 32-bit integer.
struct koValueRead {
    koVariant* value;
    std::uint32_t notSet;
    std::uint32_t type;
    std::uint32_t elementSize;
    std::uint32_t count;
    void* destination;
    std::int32_t destinationSize;
};

// 0x11000000: read a named property as text.
struct koPropertyRead {
    const wchar_t* name;
    wchar_t* buffer;
    std::int32_t capacity;  // characters
};

// 0x11000002: store a named property as text.
struct koPropertyWrite {
    const wchar_t* name;
    const wchar_t* text;
};

// 0x11040007: create an empty image.
struct koImageCreate {
    koImage* image;  // out
};

// 0x1104000B: give an image a format and a size.
struct koImageSize {
    koImage* image;
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    std::int32_t zero;
};

// 0x1104000C: convert an image; destination may be the source itself.
struct koImageConvert {
    koImage* destination;
    koImage* source;
    std::int32_t format;
    std::int32_t width;
    std::int32_t height;
    std::int32_t zero;
};

static_assert(offsetof(koErrorReport, code) == 4);
static_assert(offsetof(koErrorReport, format) == 8);
static_assert(offsetof(koErrorReport, arguments) == 16);
static_assert(offsetof(koErrorText, buffer) == 8);
static_assert(offsetof(koErrorText, capacity) == 16);
static_assert(offsetof(koMemoryRequest, size) == 8);
static_assert(offsetof(koValueCreate, id) == 8);
static_assert(offsetof(koValueCreate, type) == 12);
static_assert(offsetof(koValueCreate, elementSize) == 16);
static_assert(offsetof(koValueCreate, count) == 20);
static_assert(offsetof(koValueCreate, data) == 24);
static_assert(offsetof(koChildAdd, mode) == 8);
static_assert(offsetof(koChildAdd, zero1) == 12);
static_assert(offsetof(koChildAdd, zero2) == 16);
static_assert(offsetof(koChildAdd, notSet) == 20);
static_assert(offsetof(koChildAdd, child) == 24);
static_assert(offsetof(koChildFind, mode) == 8);
static_assert(offsetof(koChildFind, id) == 12);
static_assert(offsetof(koChildFind, zero) == 16);
static_assert(offsetof(koChildFind, child) == 24);
static_assert(offsetof(koValueRead, type) == 12);
static_assert(offsetof(koValueRead, elementSize) == 16);
static_assert(offsetof(koValueRead, count) == 20);
static_assert(offsetof(koValueRead, destination) == 24);
static_assert(offsetof(koValueRead, destinationSize) == 32);
static_assert(offsetof(koPropertyRead, buffer) == 8);
static_assert(offsetof(koPropertyRead, capacity) == 16);
static_assert(offsetof(koPropertyWrite, text) == 8);
static_assert(offsetof(koImageSize, format) == 8);
static_assert(offsetof(koImageSize, width) == 12);
static_assert(offsetof(koImageSize, height) == 16);
static_assert(offsetof(koImageSize, zero) == 20);
static_assert(offsetof(koImageConvert, source) == 8);
static_assert(offsetof(koImageConvert, format) == 16);
static_assert(offsetof(koImageConvert, width) == 20);
static_assert(offsetof(koImageConvert, height) == 24);
static_assert(offsetof(koImageConvert, zero) == 28);
