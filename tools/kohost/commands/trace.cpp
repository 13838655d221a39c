// SPDX-License-Identifier: MIT
#include "tools/kohost/commands/trace.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#include <kobmp/refhost.h>
#include "fileutil/same_file.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/exit_status.h"
#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/base/terminal_text.h"
#include "tools/kohost/conversion/file_io.h"

namespace kohost {
namespace {

// Switches on the reference host's call log for one run and writes it out at the end. `startTrace`
// reads the option and starts the log, `traceFileAllowed` and `traceAvoids` can refuse the trace
// file before the command does its work, and `finishTrace` writes the text. They share the three
// variables below, so there is one trace per process, and a refusal clears `traceOn` so that
// `finishTrace` writes nothing.
constexpr char traceOption[] = "--trace";

bool traceOn = false;
std::optional<std::string> traceFile;  // standard error when empty
bool replaceTraceFile = false;         // the command was given --force

// One line per kept call, oldest information first: the count of dropped calls leads because those
// came before all the others.
std::string traceText() {
    refhost::Host& host = refhost::Host::instance();
    std::ostringstream out;
    if (const long dropped = host.logDropped(); dropped > 0) {
        out << "(" << dropped << " earlier calls not kept)\n";
    }
    for (const refhost::LoggedCall& call : host.log()) {
        // The longest head is 40 characters (10 + 16 handle digits + 4 + 8 code digits + 2), so 64
        // bytes do not cut it.
        char head[64];
        std::snprintf(head, sizeof head, "ko_call(0x%llX, 0x%08X) ",
                      static_cast<unsigned long long>(call.handle), call.code);
        out << head << call.decoded << " -> " << call.result << "\n";
    }
    return out.str();
}

}  // namespace

// For "--trace=t.txt" the option is 7 characters long, so the name starts at 8. "--trace=" without
// a name gives false, and no state changes.
bool startTrace(const std::string& word) {
    const std::string option = traceOption;
    if (word == option) {
        // The last option wins: `--trace` after `--trace=FILE` goes back to standard error.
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

bool traceFileAllowed(const std::vector<std::string>& names, bool force, bool canForce,
                      std::string* error) {
    if (!traceFile) return true;
    namespace fs = std::filesystem;
    const fs::path trace = pathFromText(*traceFile);
    traceOn = false;  // until the file is found allowed: a refused run writes no trace
    fs::path target;
    if (!outputTarget(trace, &target, error)) {
        *error = "the trace file: " + *error;
        return false;
    }
    std::vector<fs::path> files;
    for (const std::string& name : names) files.push_back(pathFromText(name));
    // Comes before the test for an existing file, and regardless of `force`, so `--force` cannot
    // make the trace replace a file the command names.
    if (!traceAvoids(files, error)) return false;
    std::error_code ignored;
    // `symlink_status` looks at the link itself, so a link whose target is missing still counts as
    // existing.
    if (!force && fs::exists(fs::symlink_status(trace, ignored))) {
        *error = "the trace file " + pathText(trace) + " exists; " +
                 (canForce ? "give --force to replace it" : "name another trace file");
        return false;
    }
    replaceTraceFile = force;
    traceOn = true;
    return true;
}

bool traceAvoids(const std::vector<std::filesystem::path>& files, std::string* error) {
    if (!traceFile) return true;
    const std::filesystem::path trace = pathFromText(*traceFile);
    for (const std::filesystem::path& file : files) {
        if (isStandardStream(file) || !fileutil::sameFile(trace, file)) continue;
        traceOn = false;
        *error = "the trace file " + pathText(trace) + " is " + pathText(file) +
                 ", which the command reads or writes; name another trace file";
        return false;
    }
    return true;
}

int finishTrace(int status) {
    if (!traceOn) return status;
    const std::string text = traceText();
    if (!traceFile) {
        std::fputs(text.c_str(), stderr);
        return status;
    }
    std::string error;
    if (!writeFile(pathFromText(*traceFile), text, replaceTraceFile, &error)) {
        std::fprintf(stderr, "kohost: cannot write the trace: %s\n", terminalText(error).c_str());
        // A failed trace turns success into failure but does not hide the command's own failure
        // status.
        return status == exitOk ? exitFailed : status;
    }
    return status;
}

}  // namespace kohost
