#include "bench/bench_reporter.h"

#include <cstdint>
#include <cstring>

#include "bench/bench_host.h"

namespace kobench {

void setRate(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * pixelCount); }

void memcpyBaseline(benchmark::State& state, std::size_t bytes) {
    std::vector<std::uint8_t> source(bytes, 1);
    std::vector<std::uint8_t> destination(bytes, 0);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::ClobberMemory();
    }
    setRate(state);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        const auto rate = run.counters.find("items_per_second");
        if ((median || single) && rate != run.counters.end()) {
            rates_[run.run_name.function_name] = rate->second / 1e6;
        }
    }
}

int runAll(int argc, char** argv, const std::vector<TableRow>& rows, const char* primaryTitle,
           const char* secondaryTitle) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(rows, reporter.rates(), primaryTitle, secondaryTitle);
    benchmark::Shutdown();
    return 0;
}

}  // namespace kobench
