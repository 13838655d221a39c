// SPDX-License-Identifier: MIT
#include "module/list_item.h"

#include "host/error_report.h"
#include "host/host_services.h"

namespace kobmp {

// Creates a host value, adds it to a list and releases the module's reference whether or not the
// add succeeds.
bool addListItem(koVariant** slot, std::uint32_t id, std::uint32_t type, std::uint32_t elementSize,
                 std::uint32_t count, const void* data, koVariant* list) noexcept {
    koVariant* localSlot = nullptr;
    if (slot == nullptr) slot = &localSlot;
    *slot = nullptr;
    koVariant* value = nullptr;
    if (!host::createValue(&value, id, type, elementSize, count, data)) return false;
    *slot = value;
    // True needs both the add and the release to succeed.
    if (host::addChild(list, value)) return host::releaseValue(value);
    ErrorBracket bracket;
    // If this release fails too, the slot keeps the value's address.
    if (host::releaseValue(value)) *slot = nullptr;
    return false;
}

}  // namespace kobmp
