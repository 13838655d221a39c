// SPDX-License-Identifier: MIT
// The module entry: every request of the host arrives here and is routed by function
// code and handle.
#pragma once

#include <cstdint>

namespace kobmp {

std::int32_t moduleEntry(std::uintptr_t handle, std::uint32_t code, void* record) noexcept;

}  // namespace kobmp
