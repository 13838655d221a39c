// Memory blocks that the host gives out and takes back (0x10020000).
#pragma once

#include <cstdint>
#include <string>

#include "refhost/host_state.h"

namespace refhost::detail {

void* allocateBlock(HostState& state, std::int32_t size);
bool freeBlock(HostState& state, void* block);

std::int32_t serveMemory(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
