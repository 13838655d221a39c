// The benchmark cases timed by a plain clock, for builds without Google Benchmark: the
// Windows build, run under wine, and the Linux build beside it. Every case runs RUNS
// rounds (7 unless the first argument says otherwise) after one warm-up, each beside its
// memcpy; the medians count. A second argument keeps only the cases whose name contains
// it. --write FILE keeps the measures in FILE; --against FILE then sets the rates kept
// there (the Windows build's, in make bench-windows) beside this build's, measured once
// more with the host's large buffers on ordinary pages: wine gives the Windows build no
// huge pages, so only that comparison sets the two builds on the same pages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_results.h"
#include "bench/bench_round.h"
#include "bench/bench_table.h"

namespace {

using namespace kobench;

struct Options {
    int runs = 7;
    std::string filter;
    std::string write;
    std::string against;
};

Options parse(int argc, char** argv) {
    Options options;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--write" && i + 1 < argc) {
            options.write = argv[++i];
        } else if (argument == "--against" && i + 1 < argc) {
            options.against = argv[++i];
        } else if (positional++ == 0) {
            options.runs = std::max(1, std::atoi(argument.c_str()));
        } else {
            options.filter = argument;
        }
    }
    return options;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The medians of the rounds' rates and fractions; zeros when the case failed.
Measure measureRounds(int runs, const std::function<bool()>& once, std::size_t copyBytes) {
    CopyBaseline baseline(copyBytes);
    if (!once()) return {};
    std::vector<double> rates;
    std::vector<double> fractions;
    for (int i = 0; i < runs; ++i) {
        Round round;
        if (!timeRound(once, baseline, round)) return {};
        rates.push_back(static_cast<double>(pixelCount) / round.caseSeconds / 1e6);
        fractions.push_back(round.copySeconds / round.caseSeconds);
    }
    return {median(rates), median(fractions)};
}

class Runner {
public:
    explicit Runner(const Options& options) : options_(options) {}

    bool wanted(const char* caseName) const {
        return options_.filter.empty() ||
               std::string(caseName).find(options_.filter) != std::string::npos;
    }
    void measure(const std::string& name, const std::function<bool()>& once, std::size_t bytes) {
        const Measure m = measureRounds(options_.runs, once, bytes);
        measures_[name] = m;
        std::printf("%-46s %8.0f MPix/s %8.3f of memcpy\n", name.c_str(), m.rate, m.fraction);
        std::fflush(stdout);
    }
    const Measures& measures() const { return measures_; }

private:
    const Options& options_;
    Measures measures_;
};

std::vector<TableRow> measureLoads(Runner& runner) {
    std::vector<TableRow> rows;
    for (const LoadCase& c : loadCases) {
        const std::string kept = std::string(c.name) + "/kept";
        const std::string fresh = std::string(c.name) + "/fresh";
        rows.push_back({c.name, kept, fresh, c.keptGoal, c.freshGoal});
        if (!runner.wanted(c.name)) continue;
        BenchImage image;
        const Bytes& file = fileOf(c.source);
        for (const Target target : {Target::kept, Target::fresh}) {
            runner.measure(
                target == Target::kept ? kept : fresh,
                [&] { return loadOnce(file, c.format, image, target); }, loadBytes(c.format));
        }
    }
    return rows;
}

std::vector<TableRow> measureSaves(Runner& runner) {
    std::vector<TableRow> rows;
    for (const SaveCase& c : saveCases) {
        const std::string block = std::string(c.name) + "/new_block";
        const std::string buffer = std::string(c.name) + "/caller_buffer";
        rows.push_back({c.name, block, buffer, c.blockGoal, c.bufferGoal});
        if (!runner.wanted(c.name)) continue;
        Picture picture = c.make();
        Saver saver;
        for (const Output output : {Output::newBlock, Output::callerBuffer}) {
            runner.measure(
                output == Output::newBlock ? block : buffer,
                [&] { return Saver::expectedKind(saver.save(picture, c, output), c); },
                saveBytes(c.pixelSize));
        }
    }
    return rows;
}

// Every case once; the tables of its loads and saves.
std::vector<TableRow> measureAll(Runner& runner) {
    std::vector<TableRow> rows = measureLoads(runner);
    const std::vector<TableRow> saveRows = measureSaves(runner);
    printTable(rows, runner.measures(), "kept", "fresh", hostDescription());
    printTable(saveRows, runner.measures(), "block", "buffer", hostDescription());
    rows.insert(rows.end(), saveRows.begin(), saveRows.end());
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!installHost()) return 1;
    Runner runner(options);
    const std::vector<TableRow> rows = measureAll(runner);
    if (!options.write.empty() && !writeMeasures(options.write, runner.measures())) {
        std::fprintf(stderr, "cannot write %s\n", options.write.c_str());
        return 1;
    }
    if (!options.against.empty()) {
        const Measures windows = readMeasures(options.against);
        std::printf("\n== the same on ordinary pages\n");
        setHugePages(false);
        Runner ordinary(options);
        measureAll(ordinary);
        constexpr double goal = 0.85;
        std::printf("\nWindows build under wine beside this build\n");
        printComparison(rows, windows, ordinary.measures(), runner.measures(), goal);
    }
    return 0;
}
