// Saving speed (Google Benchmark): every save case into a new block from the host, as a
// save that hands the file over does, and into a caller buffer reused across saves. The
// run-length writers obtain their work block from the host on every save in both.
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_reporter.h"

namespace {

using namespace kobench;

void runSave(benchmark::State& state, const SaveCase& c, Output output) {
    Picture picture = c.make();
    Saver saver;
    if (!Saver::expectedKind(saver.save(picture, c, output), c)) {
        state.SkipWithError("the save failed or did not write the expected kind of file");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(saver.save(picture, c, output));
        benchmark::ClobberMemory();
    }
    setRate(state);
}

std::vector<TableRow> registerCases() {
    for (const int pixelSize : {3, 4}) {
        benchmark::RegisterBenchmark(saveBaseline(pixelSize).c_str(), memcpyBaseline,
                                     static_cast<std::size_t>(pixelCount * pixelSize))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    std::vector<TableRow> rows;
    for (const SaveCase& c : saveCases) {
        const std::string block = std::string(c.name) + "/new_block";
        const std::string buffer = std::string(c.name) + "/caller_buffer";
        for (const Output output : {Output::newBlock, Output::callerBuffer}) {
            benchmark::RegisterBenchmark(
                (output == Output::newBlock ? block : buffer).c_str(),
                [&c, output](benchmark::State& state) { runSave(state, c, output); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
        rows.push_back({c.name, block, buffer, saveBaseline(c.pixelSize), c.goal});
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    installHost();
    return runAll(argc, argv, registerCases(), "block", "buffer");
}
