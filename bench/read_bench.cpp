// SPDX-License-Identifier: MIT
// Loading speed (Google Benchmark): every load case into a kept picture, which a host
// loading into an existing picture of the same size has, and into a fresh one, whose new
// buffer a host loading a new picture pays for, on huge pages and on ordinary ones.
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_reporter.h"

namespace {

using namespace kobench;

void load(benchmark::State& state, const LoadCase& c, Target target, bool hugePages) {
    const HostPages pages(hugePages);
    BenchImage image;
    const Bytes& file = fileOf(c.source);
    if (!loadOnce(file, c.format, image, Target::kept)) {
        state.SkipWithError("load refused");
        return;
    }
    CopyBaseline baseline(loadBytes(c.format));
    runRounds(
        state, [&] { return loadOnce(file, c.format, image, target); }, baseline);
}

std::vector<TableRow> registerCases() {
    std::vector<TableRow> rows;
    for (const LoadCase& c : loadCases) {
        const TableRow& row = rows.emplace_back(tableRow(c));
        for (const auto& [name, target, huge] : {std::tuple{&row.primary, Target::kept, true},
                                                 std::tuple{&row.secondary, Target::fresh, true},
                                                 std::tuple{&row.ordinary, Target::fresh, false}}) {
            benchmark::RegisterBenchmark(
                name->c_str(), [&c, target = target, huge = huge](
                                   benchmark::State& state) { load(state, c, target, huge); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (!installHost()) return 1;
    return runAll(argc, argv, registerCases(), "kept", "fresh", "4K fresh");
}
