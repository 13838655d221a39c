/*
 * Prints a failure to standard error and returns its exit status, so that a command can report and
 * end in one return statement.
 */
#include "tools/kohost/program/exit_status.h"

#include <cstdio>

namespace kohost {

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "kohost: %s\n", message.c_str());
    return status;
}

int usageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "kohost %s: %s\n(see 'kohost %s --help')\n", command, message.c_str(),
                 command);
    return exitUsage;
}

}  // namespace kohost
