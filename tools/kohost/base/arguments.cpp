// SPDX-License-Identifier: MIT
#include "tools/kohost/base/arguments.h"

#include <algorithm>
#include <cctype>

namespace kohost {

// Sorts a command's words once, in the constructor, into positional arguments, flags, values and
// unknown short options; the other methods only read what it stored. Declared short options are
// first rewritten to their long names, so that the rest of the parse knows one form, and the words
// as typed are kept for messages. The parse stops at its first error and leaves later words
// unsorted, so ok() has to be asked before the other answers are relied on.
Arguments::Arguments(std::vector<std::string> words, Options declared) : declared_(declared) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (word == "-h") word = "--help";
        if (const Option* option =
                word.size() == 2 && word[0] == '-' ? findLetter(declared_, word[1]) : nullptr) {
            word = std::string("--") + option->name;
        }
        if (word != words[i]) shortSpelling_[word.substr(2)] = words[i];
        // A word such as "-5" passes this test and ends up positional, unless 5 is a declared
        // letter, which was rewritten above.
        if (word.size() >= 2 && word[0] == '-' && word[1] != '-' &&
            !std::isdigit(static_cast<unsigned char>(word[1]))) {
            // A short option kohost does not have; "-" alone is a name.
            shortUnknown_.push_back(word);
            continue;
        }
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
            positional_.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        std::optional<std::string> inlineValue;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        const Option* option = findOption(declared_, name);
        const bool takesValue = option != nullptr && option->value != nullptr;
        if (!takesValue) {
            if (inlineValue) {
                error_ = "option --" + name + " takes no value";
                return;
            }
            flags_.push_back(name);
        } else if (inlineValue) {
            values_[name] = *inlineValue;
        } else if (i + 1 < words.size()) {
            // The next word is taken whatever it looks like, so "-o -r" makes "-r" the value of
            // -o; the increment keeps it from being parsed again.
            values_[name] = words[++i];
        } else {
            error_ = "option " + spelling(name) + " needs a value";
            return;
        }
    }
}

bool Arguments::flag(const std::string& name) const {
    return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

std::string Arguments::unknownOption() const {
    auto isKnown = [&](const std::string& name) {
        return name == "help" || findOption(declared_, name) != nullptr;
    };
    if (!shortUnknown_.empty()) return shortUnknown_.front();
    // An undeclared long option was stored as a flag, since only a declared option can take a
    // value.
    for (const auto& name : flags_) {
        if (!isKnown(name)) return spelling(name);
    }
    for (const auto& [name, value] : values_) {
        if (!isKnown(name)) return spelling(name);
    }
    return {};
}

}  // namespace kohost

namespace kohost {

std::string Arguments::spelling(const std::string& name) const {
    const auto found = shortSpelling_.find(name);
    return found != shortSpelling_.end() ? found->second : "--" + name;
}

std::string Arguments::countError(std::size_t wanted, const std::string& usage) const {
    // With one wanted and "a b" given, index 1 is "b", the first extra word.
    if (positional_.size() > wanted) {
        return "unexpected argument '" + positional_[wanted] + "'; give " + usage;
    }
    if (positional_.size() < wanted) return "give " + usage;
    return {};
}

}  // namespace kohost
