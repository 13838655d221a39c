// SPDX-License-Identifier: MIT
// Memory blocks that the host gives out and takes back (0x10020000).
#pragma once

#include <cstdint>
#include <string>

#include "refhost/host_state.h"

namespace refhost::detail {

void* allocateBlock(HostState& state, std::int32_t size);
bool freeBlock(HostState& state, void* block);
// The size of a block the memory service gave out and has not taken back; -1 for any
// other address.
std::int32_t blockSize(HostState& state, const void* block);

std::int32_t serveMemory(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
