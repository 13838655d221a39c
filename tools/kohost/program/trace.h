// kohost --trace: the reference host's call log, on for one run and written at its end,
// so that a host developer sees every ko_call the module made and its result.
#pragma once

#include <string>

namespace kohost {

// The most calls a trace keeps; beyond it the oldest are dropped and counted.
inline constexpr long traceLimit = 100000;

// True when `word` is --trace (to standard error) or --trace=FILE; the log is then on.
bool startTrace(const std::string& word);

// Writes the trace, if one was started, and gives back `status`, or exitFailed when
// the trace could not be written.
int finishTrace(int status);

}  // namespace kohost
