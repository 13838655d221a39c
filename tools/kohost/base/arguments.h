// SPDX-License-Identifier: MIT
// The words after a command: its positional arguments and its options.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/kohost/base/options.h"

namespace kohost {

class Arguments {
public:
    // The words after the command, read by the command's declared options: an option
    // declared with a value takes the next word (or "--name=VALUE"), any other "--name"
    // is a flag, and "-x" is the option with that letter; other "-x" words, and flags
    // the command does not declare, are unknown options. "-h" is "--help".
    Arguments(std::vector<std::string> words, Options declared);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::vector<std::string>& positional() const { return positional_; }
    bool flag(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;

    // Empty when exactly `wanted` positional arguments were given; otherwise names the
    // first extra one, or says that some are missing, and what to give (`usage`).
    std::string countError(std::size_t wanted, const std::string& usage) const;

    // An option given that the command does not declare, as given; empty when all are
    // declared.
    std::string unknownOption() const;

private:
    Options declared_;
    std::vector<std::string> positional_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> flags_;
    std::vector<std::string> shortUnknown_;
    std::map<std::string, std::string> shortSpelling_;  // "recursive" -> "-r", as given

    // An option as the command line gave it: "-r" or "--name".
    std::string spelling(const std::string& name) const;
    std::string error_;
};

}  // namespace kohost
