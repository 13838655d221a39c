// SPDX-License-Identifier: MIT
#include "tools/kohost/base/exit_status.h"

#include <cstdio>

#include "tools/kohost/base/terminal_text.h"

namespace kohost {

// Prints a failure on standard error and hands back the exit status, so that a caller can report
// and return in one statement; messages pass through terminalText first.
int fail(const std::string& message, int status) {
    std::fprintf(stderr, "kohost: %s\n", terminalText(message).c_str());
    return status;
}

int usageError(const char* command, const std::string& message) {
    std::fprintf(stderr, "kohost %s: %s\n(see 'kohost %s --help')\n", command,
                 terminalText(message).c_str(), command);
    return exitUsage;
}

}  // namespace kohost
