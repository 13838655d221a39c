// SPDX-License-Identifier: MIT
// The options a command takes, each declared once: its name, its one-letter alias, the
// value it takes if any, and its help. The parser (arguments.h) knows a command's
// options from these declarations, and the command's help lists them from them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kohost {

struct Option {
    const char* name;   // given as --name, or --name=VALUE
    char letter;        // also given as -letter; 0 for none
    const char* value;  // what the value is called in the help ("DIR"); null for a flag
    const char* help;   // one sentence, wrapped to the help's width when shown
};

using Options = std::span<const Option>;

// The option called `name` (without its dashes), or null.
const Option* findOption(Options options, std::string_view name);
// The option that "-x" stands for, or null.
const Option* findLetter(Options options, char letter);

// The option as the help shows it: "-o, --out DIR", "--rle".
std::string optionSpelling(const Option& option);

// The help's lines for the options, one option after another: its spelling, then its
// help from a column that suits most spellings, wrapped at 80 characters.
std::string optionLines(Options options);

}  // namespace kohost
