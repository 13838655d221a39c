// SPDX-License-Identifier: MIT
// The checker's entry: the module's install and fetch requests, the check request and
// describe, which both run the checks; every other request is refused.
#pragma once

#include <cstdint>

namespace hostcheck {

std::int32_t checkerEntry(std::uintptr_t handle, std::uint32_t code, void* record) noexcept;

}  // namespace hostcheck
