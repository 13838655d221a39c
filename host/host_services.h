// SPDX-License-Identifier: MIT
// Typed forms of the host calls the module makes: each fills its record and tells
// whether the host succeeded. On failure the host's own error stands.
#pragma once

#include <cstdint>

struct koImage;
struct koVariant;

namespace kobmp::host {

// Memory (0x10020000): a block of `size` bytes, or null.
void* allocateBlock(std::int32_t size) noexcept;

// Values and lists (handle 0).
bool createValue(koVariant** value, std::uint32_t id, std::uint32_t type, std::uint32_t elementSize,
                 std::uint32_t count, const void* data) noexcept;
bool createList(koVariant** list) noexcept;
bool addChild(koVariant* list, koVariant* child) noexcept;
bool findChild(koVariant* list, std::uint32_t id, koVariant** child) noexcept;
bool readInteger(koVariant* value, std::int32_t* integer) noexcept;
bool releaseValue(koVariant* value) noexcept;

// Property store.
bool readProperty(const wchar_t* name, wchar_t* buffer, std::int32_t capacity) noexcept;
bool writeProperty(const wchar_t* name, const wchar_t* text) noexcept;

// Image service.
bool createImage(koImage** image) noexcept;
bool sizeImage(koImage* image, std::int32_t format, std::int32_t width,
               std::int32_t height) noexcept;
bool convertImage(koImage* destination, koImage* source, std::int32_t format, std::int32_t width,
                  std::int32_t height) noexcept;
void releaseImage(koImage* image) noexcept;

}  // namespace kobmp::host
