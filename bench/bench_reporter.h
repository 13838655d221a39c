// Google Benchmark's side of the benchmark programs: pixel rates, the memcpy baseline,
// and a reporter that collects the medians for the final table.
#pragma once

#include <benchmark/benchmark.h>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_table.h"

namespace kobench {

// Items are pixels: items_per_second is the pixel rate.
void setRate(benchmark::State& state);

// A memcpy of `bytes` bytes from one buffer into another, the same pair every time.
void memcpyBaseline(benchmark::State& state, std::size_t bytes);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const std::map<std::string, double>& rates() const { return rates_; }

private:
    std::map<std::string, double> rates_;
};

// Installs the host, runs the registered benchmarks and prints the table.
int runAll(int argc, char** argv, const std::vector<TableRow>& rows, const char* primaryTitle,
           const char* secondaryTitle);

}  // namespace kobench
