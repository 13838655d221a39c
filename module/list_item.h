// SPDX-License-Identifier: MIT
// Building lists of values through the host: a value is created, added to the list,
// and the module's own reference is given back, so that the list alone holds it.
#pragma once

#include <cstdint>

struct koVariant;

namespace kobmp {

// `slot` (or a local one when null) receives the value while the list holds it, and
// null when the value could not be created or was released after a failed add.
bool addListItem(koVariant** slot, std::uint32_t id, std::uint32_t type, std::uint32_t elementSize,
                 std::uint32_t count, const void* data, koVariant* list) noexcept;

}  // namespace kobmp
