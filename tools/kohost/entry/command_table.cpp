// SPDX-License-Identifier: MIT
#include "tools/kohost/entry/command_table.h"

#include <cstdio>

#include "tools/kohost/commands/trace.h"

namespace kohost {

// Holds the table of commands and runs one of them. The general help and the lookup by name both
// walk this table, so an entry here is what makes a command reachable. runCommand answers a
// request for help first, then refuses wrong options, then checks the trace file against the files
// in use, and only then calls the command's own run.
const std::vector<const Command*>& commands() {
    static const std::vector<const Command*> table = {
        &batchCommand, &convertCommand, &describeCommand,
        &infoCommand,  &loadCommand,    &settingsCommand,
    };
    return table;
}

std::string helpText(const Command& command) {
    std::string help = command.about;
    if (!command.options.empty()) help += "\noptions:\n" + optionLines(command.options);
    return help + "\n" + command.examples;
}

int runCommand(const Command& command, const GlobalOptions& options,
               const std::vector<std::string>& words) {
    // Done before the options are parsed, so help wins over a wrong word: 'info --bogus --help'
    // prints the help and returns exitOk.
    for (const std::string& word : words) {
        if (word == "--help" || word == "-h") {
            std::fputs(helpText(command).c_str(), stdout);
            return exitOk;
        }
    }
    const Arguments arguments(words, command.options);
    if (!arguments.ok()) return usageError(command.name, arguments.error());
    if (auto unknown = arguments.unknownOption(); !unknown.empty()) {
        return usageError(command.name, "unknown option " + unknown);
    }
    std::string error;
    // The third argument tells a command that has no --force from one where it was not given.
    if (!traceFileAllowed(arguments.positional(), arguments.flag("force"),
                          findOption(command.options, "force") != nullptr, &error)) {
        return fail(error);
    }
    // The module is read and the settings store read and written by every command that
    // loads the module; neither may be the trace.
    std::vector<std::filesystem::path> used = {options.module};
    if (options.store) used.push_back(*options.store);
    if (!traceAvoids(used, &error)) return fail(error);
    return command.run(options, arguments);
}

}  // namespace kohost
