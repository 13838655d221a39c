// SPDX-License-Identifier: MIT
// What Ctrl-C and SIGTERM do. A single conversion, or a save of settings, removes the
// temporary file it is writing (and the lock it holds) and ends. A batch first stops starting files
// and finishes those in hand; a second interruption ends it at once, still removing the temporary
// files in hand.
#pragma once

#include <atomic>

namespace kohost {

// For a single conversion or a save of settings.
void endOnInterrupt();

// For a batch: the first interruption sets `stop`; the second ends the process.
void stopOnInterrupt(std::atomic<bool>& stop);

}  // namespace kohost
