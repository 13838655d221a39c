// SPDX-License-Identifier: MIT
// A program's measures in a file, so that the Linux build's run can set its rates beside
// those of the Windows build's run under wine: one line per benchmark, its name, rate
// and fraction.
#pragma once

#include <string>

#include "bench/bench_table.h"

namespace kobench {

bool writeMeasures(const std::string& file, const Measures& measures);
// Empty when the file cannot be read.
Measures readMeasures(const std::string& file);

}  // namespace kobench
