// SPDX-License-Identifier: MIT
// The module's one link to the host: the installed host function and the call wrapper.
#pragma once

#include <cstdint>

#include <kobmp/kobmp.hpp>

namespace kobmp {

// Set by the module entry on 0x1003FFFF; null until then, never cleared.
void installHostFunction(koCallFunction function) noexcept;
koCallFunction installedHostFunction() noexcept;

// Every host call of the module goes through here. Without a host function every call
// fails with errno EINVAL, except the error text query, which is answered here.
std::int32_t callHost(std::uintptr_t handle, std::uint32_t code, void* parameter) noexcept;

// Gives a block obtained from the host's memory service back to it.
std::int32_t freeHostBlock(void* block) noexcept;

}  // namespace kobmp
