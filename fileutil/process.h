// SPDX-License-Identifier: MIT
// This process and others, as temporaries and lock files name their writers: so that a
// file left by a process that is gone can be told from one still in use.
#pragma once

#include <string>

namespace fileutil {

unsigned long currentProcessId();

// True while a process of that id runs on this host (or may: one we may not examine).
bool processRuns(unsigned long process);

// This host's name, empty when the system gives none.
std::string hostName();

}  // namespace fileutil
