// The module-level image functions: load, save and describe, for requests that carry
// no handle or that a handle passes on.
#pragma once

#include <cstdint>

namespace kobmp {

bool moduleFunction(std::uint32_t code, void* record) noexcept;

}  // namespace kobmp
