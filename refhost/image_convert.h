// SPDX-License-Identifier: MIT
// Image conversion between all the host's pixel formats (0x1104000C).
#pragma once

#include <cstdint>
#include <string>

#include <kobmp/kobmp.hpp>
#include "refhost/host_state.h"

namespace refhost::detail {

// The destination must be a host image and may be the source itself; the source may be
// any valid record. Width and height must be the source's. Fails with the calling
// thread's error set.
bool convertImage(HostState& state, koImage* destination, const koImage* source,
                  std::int32_t format, std::int32_t width, std::int32_t height);

std::int32_t serveImageConvert(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
