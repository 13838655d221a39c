// SPDX-License-Identifier: MIT
#include "host/host_services.h"

#include <kobmp/kobmp.hpp>
#include "host/host_call.h"

namespace kobmp::host {

// Wraps host requests as typed calls: arguments go into a record on the stack, callHost sends it,
// and an answer of 0 counts as failure. Objects the host hands back are read from the record only
// after success. Memory and value requests carry koNoHandle, while properties and images are
// addressed to their own service handles. Releases differ in passing the object pointer itself as
// the parameter. With no host function installed, callHost answers 0, so these calls report
// failure as well.
void* allocateBlock(std::int32_t size) noexcept {
    koMemoryRequest request{nullptr, size};
    if (callHost(koNoHandle, kofn::memory, &request) == 0) return nullptr;
    return request.block;
}

// The output pointer is overwritten either way, with null on failure, so it must not hold the only
// reference to an earlier value.
bool createValue(koVariant** value, std::uint32_t id, std::uint32_t type, std::uint32_t elementSize,
                 std::uint32_t count, const void* data) noexcept {
    koValueCreate request{nullptr, id, type, elementSize, count, data};
    const bool created = callHost(koNoHandle, kofn::valueCreate, &request) != 0;
    *value = created ? request.value : nullptr;
    return created;
}

bool createList(koVariant** list) noexcept {
    // A list is created as a value of the list type, with id 0, no elements and no data.
    return createValue(list, 0, kotype::list, 0, 0, nullptr);
}

bool addChild(koVariant* list, koVariant* child) noexcept {
    koChildAdd request{list, koChildAddMode, 0, 0, 0, child};
    return callHost(koNoHandle, kofn::childAdd, &request) != 0;
}

bool findChild(koVariant* list, std::uint32_t id, koVariant** child) noexcept {
    koChildFind request{list, koChildFindMode, id, 0, 0, nullptr};
    const bool found = callHost(koNoHandle, kofn::childFind, &request) != 0;
    *child = found ? request.child : nullptr;
    // A false result comes with a null child, so either can be tested.
    return found;
}

bool readInteger(koVariant* value, std::int32_t* integer) noexcept {
    // Asks for one element of 4 bytes into a destination of 4 bytes, the size of std::int32_t.
    // Nothing here presets the integer, so use it only after a true result.
    koValueRead request{value, 0, kotype::integer, 4, 1, integer, 4};
    return callHost(koNoHandle, kofn::valueRead, &request) != 0;
}

bool releaseValue(koVariant* value) noexcept {
    return callHost(koNoHandle, kofn::valueRelease, value) != 0;
}

bool readProperty(const wchar_t* name, wchar_t* buffer, std::int32_t capacity) noexcept {
    koPropertyRead request{name, buffer, capacity};
    return callHost(koPropertyStore, kofn::propertyRead, &request) != 0;
}

bool writeProperty(const wchar_t* name, const wchar_t* text) noexcept {
    koPropertyWrite request{name, text};
    return callHost(koPropertyStore, kofn::propertyWrite, &request) != 0;
}

bool createImage(koImage** image) noexcept {
    koImageCreate request{nullptr};
    const bool created = callHost(koImageService, kofn::imageCreate, &request) != 0;
    *image = created ? request.image : nullptr;
    return created;
}

bool sizeImage(koImage* image, std::int32_t format, std::int32_t width,
               std::int32_t height) noexcept {
    koImageSize request{image, format, width, height, 0};
    return callHost(koImageService, kofn::imageSize, &request) != 0;
}

bool convertImage(koImage* destination, koImage* source, std::int32_t format, std::int32_t width,
                  std::int32_t height) noexcept {
    koImageConvert request{destination, source, format, width, height, 0};
    return callHost(koImageService, kofn::imageConvert, &request) != 0;
}

// The host's answer is dropped, so a caller cannot tell whether the release succeeded.
void releaseImage(koImage* image) noexcept { callHost(koImageService, kofn::imageRelease, image); }

}  // namespace kobmp::host
