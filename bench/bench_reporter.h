// SPDX-License-Identifier: MIT
// Google Benchmark's side of the benchmark programs: rounds of a case, each beside its
// memcpy, and a reporter that collects the medians for the final table.
#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_round.h"
#include "bench/bench_table.h"

namespace kobench {

// Times `once` as the benchmark's iterations (manual time), each followed by a timed
// copy of the baseline; items are pixels, and the counter "fraction" is the copies' time
// over the case's.
void runRounds(benchmark::State& state, const std::function<bool()>& once, CopyBaseline& baseline);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const Measures& measures() const { return measures_; }

private:
    Measures measures_;
};

// Runs the registered benchmarks and prints the table, once the caller has installed
// the host.
int runAll(int argc, char** argv, const std::vector<TableRow>& rows, const char* primaryTitle,
           const char* secondaryTitle, const char* ordinaryTitle);

}  // namespace kobench
