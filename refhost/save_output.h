// SPDX-License-Identifier: MIT
// A save's output taken from a module, checked against the host's own blocks
// (Host::takeSaveOutput).
#pragma once

#include <cstdint>
#include <string>

#include "refhost/host_state.h"

namespace refhost::detail {

bool takeSaveOutput(HostState& state, void* block, std::int32_t length, const std::string& module);

}  // namespace refhost::detail
