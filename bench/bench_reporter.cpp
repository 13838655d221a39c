// SPDX-License-Identifier: MIT
#include "bench/bench_reporter.h"

#include <cstdint>

#include "bench/bench_host.h"

namespace kobench {

// Runs cases under Google Benchmark and gathers one rate and one fraction per benchmark for the
// closing table. runRounds reports only the case's time as iteration time and sums the copies
// apart; RatioReporter picks the results up from the counters, and runAll prints them once all
// runs are done.
void runRounds(benchmark::State& state, const std::function<bool()>& once, CopyBaseline& baseline) {
    double caseSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        Round round;
        if (!timeRound(once, baseline, round)) {
            state.SkipWithError("the case failed");
            break;
        }
        state.SetIterationTime(round.caseSeconds);
        caseSeconds += round.caseSeconds;
        copySeconds += round.copySeconds;
    }
    state.SetItemsProcessed(state.iterations() * pixelCount);
    // Ratio of the sums, not a mean of ratios: 2 s of copies beside 4 s of cases gives 0.5.
    state.counters["fraction"] = caseSeconds > 0 ? copySeconds / caseSeconds : 0;
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // With repetitions only the median counts; a benchmark run once has no aggregates, so its
        // single run is used.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        const auto rate = run.counters.find("items_per_second");
        const auto fraction = run.counters.find("fraction");
        if ((median || single) && rate != run.counters.end() && fraction != run.counters.end()) {
            // Stored in millions of pixels per second.
            measures_[run.run_name.function_name] = {rate->second / 1e6, fraction->second};
        }
    }
}

int runAll(int argc, char** argv, const std::vector<TableRow>& rows, const char* primaryTitle,
           const char* secondaryTitle, const char* ordinaryTitle) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(rows, reporter.measures(), primaryTitle, secondaryTitle, ordinaryTitle,
               hostDescription());
    benchmark::Shutdown();
    return 0;
}

}  // namespace kobench
