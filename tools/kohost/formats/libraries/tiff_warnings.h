// SPDX-License-Identifier: MIT
// What libtiff warned of on this thread: kohost says nothing of it, while a host of the
// engine gives it in the file's result rather than on the process's standard error.
#pragma once

#include <string>

namespace kohost {

// Forgets the warnings kept so far on this thread; a conversion starts with this.
void clearTiffWarnings();

// The warnings since the last clearing, "FUNCTION: TEXT" each, joined by "; " (cut short
// beyond a few hundred characters); empty when there were none.
std::string tiffWarnings();

}  // namespace kohost
