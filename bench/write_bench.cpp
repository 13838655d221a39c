// SPDX-License-Identifier: MIT
// Saving speed (Google Benchmark): every save case into a new block from the host, as a
// save that hands the file over does (also on ordinary pages), and into a caller buffer
// reused across saves. The run-length writers obtain their work block from the host on
// every save in each.
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_reporter.h"

namespace {

using namespace kobench;

void runSave(benchmark::State& state, const SaveCase& c, Output output, bool hugePages) {
    const HostPages pages(hugePages);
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
        for (const auto& [name, output, huge] :
             {std::tuple{&row.primary, Output::newBlock, true},
              std::tuple{&row.secondary, Output::callerBuffer, true},
              std::tuple{&row.ordinary, Output::newBlock, false}}) {
            benchmark::RegisterBenchmark(
                name->c_str(), [&c, output = output, huge = huge](
                                   benchmark::State& state) { runSave(state, c, output, huge); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (!installHost()) return 1;
    return runAll(argc, argv, registerCases(), "block", "buffer", "4K block");
}
