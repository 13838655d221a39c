// Loading speed (Google Benchmark): every load case into a kept image, which a host
// loading into an existing picture of the same size has, and into a fresh one, whose new
// pages a host loading a new picture pays for.
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_reporter.h"
#include "codec/pixel_layout.h"

namespace {

using namespace kobench;

void load(benchmark::State& state, const LoadCase& c, Target target) {
    BenchImage image;
    const Bytes& file = fileOf(c.source);
    if (!loadOnce(file, c.format, image, Target::kept)) {
        state.SkipWithError("load refused");
        return;
    }
    for (auto _ : state) {
        if (!loadOnce(file, c.format, image, target)) state.SkipWithError("load refused");
        benchmark::ClobberMemory();
    }
    setRate(state);
}

std::vector<TableRow> registerCases() {
    for (const std::int32_t format : {PF_GRAY8, PF_BGR24, PF_BGRA32}) {
        benchmark::RegisterBenchmark(
            loadBaseline(format).c_str(), memcpyBaseline,
            static_cast<std::size_t>(pixelCount * kobmp::bytesPerPixel(format)))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    std::vector<TableRow> rows;
    for (const LoadCase& c : loadCases) {
        const std::string kept = std::string(c.name) + "/kept";
        const std::string fresh = std::string(c.name) + "/fresh";
        for (const Target target : {Target::kept, Target::fresh}) {
            benchmark::RegisterBenchmark(
                (target == Target::kept ? kept : fresh).c_str(),
                [&c, target](benchmark::State& state) { load(state, c, target); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        rows.push_back({c.name, kept, fresh, loadBaseline(c.format), c.goal});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    installHost();
    return runAll(argc, argv, registerCases(), "kept", "fresh");
}
