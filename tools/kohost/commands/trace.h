// SPDX-License-Identifier: MIT
// kohost --trace: the reference host's call log, on for one run and written at its end,
// so that a host developer sees every ko_call the module made and its result.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kohost {

// The most calls a trace keeps; beyond it the oldest are dropped and counted.
inline constexpr long traceLimit = 100000;

// True when `word` is --trace (to standard error) or --trace=FILE; the log is then on.
bool startTrace(const std::string& word);

// Before the command runs: a trace FILE is written as outputs are, so it is a regular
// file or none (a link is followed), must not exist unless the command was given
// --force (`force`; `canForce` when the command has it), and is never one of the files
// the command names (`names`, its positional words), compared as files. False with the
// message.
bool traceFileAllowed(const std::vector<std::string>& names, bool force, bool canForce,
                      std::string* error);

// Before a command that reads or writes more files than it names (a batch's inputs in
// its folders and its outputs) starts: false with the message when the trace file is
// one of `files`, compared as files (links followed, hard links included); the run
// then writes no trace.
bool traceAvoids(const std::vector<std::filesystem::path>& files, std::string* error);

// Writes the trace, if one was started (a FILE under a temporary name, renamed into
// place), and gives back `status`, or exitFailed when the trace could not be written.
int finishTrace(int status);

}  // namespace kohost
