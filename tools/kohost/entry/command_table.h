// SPDX-License-Identifier: MIT
// The table of kohost's commands, and the run of one: its help, its options read, and
// the files it names checked against the trace before it starts.
#pragma once

#include <string>
#include <vector>

#include "tools/kohost/commands/command.h"

namespace kohost {

// The commands, by name.
const std::vector<const Command*>& commands();

// What 'kohost COMMAND --help' prints.
std::string helpText(const Command& command);

// Runs the command on the words after its name: prints its help when they ask for it,
// else reads them by its options and refuses unknown options, as usage errors.
int runCommand(const Command& command, const GlobalOptions& options,
               const std::vector<std::string>& words);

}  // namespace kohost
