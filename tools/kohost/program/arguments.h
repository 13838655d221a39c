// The command line of kohost: a command, its positional arguments and its options.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kohost {

class Arguments {
public:
    // Options that take a value; every other "--name" is a flag. "-j N" is "--jobs N",
    // "-o DIR" "--out DIR", "-r" "--recursive", "-q N" "--quality N"; other "-x" words
    // are unknown options.
    Arguments(std::vector<std::string> words, std::vector<std::string> valueOptions);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    const std::vector<std::string>& positional() const { return positional_; }
    bool flag(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;

    // Empty when exactly `wanted` positional arguments were given; otherwise names the
    // first extra one, or says that some are missing, and what to give (`usage`).
    std::string countError(std::size_t wanted, const std::string& usage) const;

    // Options given that the command does not know; empty when all are known.
    std::string unknownOption(const std::vector<std::string>& known) const;

private:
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
