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
    CopyBaseline baseline(saveBytes(c.pixelSize));
    runRounds(
        state, [&] { return saver.save(picture, c, output) != nullptr; }, baseline);
}

std::vector<TableRow> registerCases() {
    std::vector<TableRow> rows;
    for (const SaveCase& c : saveCases) {
        const TableRow& row = rows.emplace_back(tableRow(c));
        for (const Output output : {Output::newBlock, Output::callerBuffer}) {
            benchmark::RegisterBenchmark(
                (output == Output::newBlock ? row.primary : row.secondary).c_str(),
                [&c, output](benchmark::State& state) { runSave(state, c, output); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (!installHost()) return 1;
    return runAll(argc, argv, registerCases(), "block", "buffer");
}
