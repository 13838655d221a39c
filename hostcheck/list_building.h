// SPDX-License-Identifier: MIT
// Lists as the module builds them: each child created, added to the list and its own
// reference released, so that the list alone holds it; a child that cannot be added is
// released inside the error bracket.
#pragma once

#include <cstdint>

struct koVariant;

namespace hostcheck {

struct ListChild {
    std::uint32_t id;
    std::uint32_t type;
    std::uint32_t elementSize;
    const void* data;
};

// The step at which adding a child failed.
enum class AddStep { done, create, add, release };

AddStep addListChild(koVariant* list, const ListChild& child);

// The format description, children and all, as the module answers describe: the texts
// "bmp" (ids 0 and 1) and the signature bytes 42 4D (id 2). The list stays in *list
// also when a child fails.
inline constexpr int descriptionChildCount = 3;
extern const ListChild descriptionChildren[descriptionChildCount];
bool buildDescription(koVariant** list) noexcept;

}  // namespace hostcheck
