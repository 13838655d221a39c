// SPDX-License-Identifier: MIT
// The module-level image functions: load, save and describe, for requests that carry
// no handle or that a handle passes on.
#pragma once

#include <cstdint>

#include "module/bmp_settings.h"

namespace kobmp {

// A handle passes its settings: they stand in for the option list of a default save
// that brings none. Without a handle the writer's defaults do.
bool moduleFunction(std::uint32_t code, void* record,
                    const BmpSettings* settings = nullptr) noexcept;

}  // namespace kobmp
