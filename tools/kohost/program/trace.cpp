/*
 * Records the calls made through the reference host and writes them out when the program ends.
 * startTrace takes the option word, keeps the destination and turns the host's logging on, so it
 * has to come before the calls of interest. finishTrace formats the log and passes the exit status
 * through, changed only when a trace file fails.
 */
#include "tools/kohost/program/trace.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include <kobmp/refhost.h>
#include "tools/kohost/program/exit_status.h"

namespace kohost {
namespace {

constexpr char traceOption[] = "--trace";

bool traceOn = false;
std::optional<std::string> traceFile;  // standard error when empty

std::string traceText() {
    refhost::Host& host = refhost::Host::instance();
    std::ostringstream out;
    if (const long dropped = host.logDropped(); dropped > 0) {
        out << "(" << dropped << " earlier calls not kept)\n";
    }
    for (const refhost::LoggedCall& call : host.log()) {
        char head[64];
        std::snprintf(head, sizeof head, "ko_call(0x%llX, 0x%08X) ",
                      static_cast<unsigned long long>(call.handle), call.code);
        out << head << call.decoded << " -> " << call.result << "\n";
    }
    return out.str();
}

}  // namespace

bool startTrace(const std::string& word) {
    const std::string option = traceOption;
    if (word == option) {
        traceFile.reset();
    } else if (word.rfind(option + "=", 0) == 0 && word.size() > option.size() + 1) {
        traceFile = word.substr(option.size() + 1);
    } else {
        return false;
    }
    traceOn = true;
    refhost::Host& host = refhost::Host::instance();
    host.setLogLimit(traceLimit);
    host.setLogging(true);
    return true;
}

int finishTrace(int status) {
    if (!traceOn) return status;
    const std::string text = traceText();
    if (!traceFile) {
        std::fputs(text.c_str(), stderr);
        return status;
    }
    std::ofstream file(*traceFile, std::ios::binary | std::ios::trunc);
    file << text;
    // Closing flushes the buffer, so a late write error shows in the test that follows.
    file.close();
    if (!file) {
        std::fprintf(stderr, "kohost: cannot write the trace to %s\n", traceFile->c_str());
        // An earlier failure keeps its own status; only success becomes exitFailed.
        return status == exitOk ? exitFailed : status;
    }
    return status;
}

}  // namespace kohost
