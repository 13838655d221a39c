// SPDX-License-Identifier: MIT
#include "tools/kohost/base/options.h"

#include <algorithm>
#include <cstring>

namespace kohost {
namespace {

constexpr std::size_t lineWidth = 80;
constexpr std::size_t indent = 2;
constexpr std::size_t gap = 2;  // between an option's spelling and its help
// A longer spelling does not push every option's help to the right: its help starts
// after the gap on its own, and its further lines at the common column.
constexpr std::size_t widestAligned = 16;

}  // namespace

const Option* findOption(Options options, std::string_view name) {
    for (const Option& option : options) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

const Option* findLetter(Options options, char letter) {
    for (const Option& option : options) {
        if (letter != 0 && option.letter == letter) return &option;
    }
    return nullptr;
}

std::string optionSpelling(const Option& option) {
    std::string spelling;
    if (option.letter != 0) spelling = std::string("-") + option.letter + ", ";
    spelling += std::string("--") + option.name;
    if (option.value != nullptr) spelling += std::string(" ") + option.value;
    return spelling;
}

std::string optionLines(Options options) {
    std::size_t widest = 0;
    for (const Option& option : options) {
        const std::size_t width = optionSpelling(option).size();
        if (width <= widestAligned) widest = std::max(widest, width);
    }
    const std::size_t column = indent + widest + gap;
    std::string lines;
    for (const Option& option : options) {
        std::string line = std::string(indent, ' ') + optionSpelling(option);
        line.append(line.size() + gap <= column ? column - line.size() : gap, ' ');
        // The help's words, as many to a line as fit; a word longer than a line has
        // one of its own.
        bool lineHasWord = false;
        for (const char* at = option.help; *at != '\0';) {
            const std::size_t length = std::strcspn(at, " ");
            if (lineHasWord && line.size() + 1 + length > lineWidth) {
                lines += line + "\n";
                line.assign(column, ' ');
                lineHasWord = false;
            }
            if (lineHasWord) line += ' ';
            line.append(at, length);
            lineHasWord = true;
            at += length;
            while (*at == ' ') ++at;
        }
        lines += line + "\n";
    }
    return lines;
}

}  // namespace kohost
