// SPDX-License-Identifier: MIT
// The pixel limit of one conversion. kohost's limit lives in the reference host, one for
// the process; conversions that want the same limit run side by side, and one that wants
// another waits until none is running to change it.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/kohost/conversion/converter.h"

namespace koconvert {

// Runs WORK with the host's limit at PIXELS (0: none), as kohost --max-pixels sets it.
kohost::ConvertResult withPixelLimit(std::uint64_t pixels,
                                     const std::function<kohost::ConvertResult()>& work);

}  // namespace koconvert
