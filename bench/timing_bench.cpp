// The benchmark cases timed by a plain clock, for builds without Google Benchmark: the
// Windows build, run under wine, and the Linux build beside it.
//
//   timing_bench [RUNS] [FILTER] [--case NAME] [--write FILE] [--beside COMMAND]
//
// Every case runs RUNS rounds (7 unless given) after one warm-up, each beside its
// memcpy; the medians count. FILTER keeps the cases whose name contains it, --case the
// one so named. --write FILE keeps the measures in FILE. --beside COMMAND runs the other
// build (in make bench-windows, the Windows build under wine) on each case just before
// this build measures it, so that both meet the machine in the same state, and ends
// with the other build's rates beside this build's: on ordinary pages, the only ones
// wine gives the Windows build, and on this host's huge pages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    std::string only;
    std::string write;
    std::string beside;
};

Options parse(int argc, char** argv) {
    Options options;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool valued = i + 1 < argc;
        if (argument == "--write" && valued) {
            options.write = argv[++i];
        } else if (argument == "--case" && valued) {
            options.only = argv[++i];
        } else if (argument == "--beside" && valued) {
            options.beside = argv[++i];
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

void measure(Measures& measures, int runs, const std::string& name,
             const std::function<bool()>& once, std::size_t bytes) {
    const Measure m = measureRounds(runs, once, bytes);
    measures[name] = m;
    std::printf("%-46s %8.0f MPix/s %8.3f of memcpy\n", name.c_str(), m.rate, m.fraction);
    std::fflush(stdout);
}

// One case: its table row and how both of its variants are measured.
struct Case {
    std::string name;
    bool load;
    TableRow row;
    std::function<void(Measures&, int runs)> run;
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const LoadCase& c : loadCases) {
        const TableRow row = tableRow(c);
        cases.push_back({c.name, true, row, [&c, row](Measures& measures, int runs) {
                             BenchImage image;
                             const Bytes& file = fileOf(c.source);
                             for (const Target target : {Target::kept, Target::fresh}) {
                                 measure(
                                     measures, runs,
                                     target == Target::kept ? row.primary : row.secondary,
                                     [&] { return loadOnce(file, c.format, image, target); },
                                     loadBytes(c.format));
                             }
                         }});
    }
    for (const SaveCase& c : saveCases) {
        const TableRow row = tableRow(c);
        cases.push_back(
            {c.name, false, row, [&c, row](Measures& measures, int runs) {
                 Picture picture = c.make();
                 Saver saver;
                 for (const Output output : {Output::newBlock, Output::callerBuffer}) {
                     measure(
                         measures, runs, output == Output::newBlock ? row.primary : row.secondary,
                         [&] { return Saver::expectedKind(saver.save(picture, c, output), c); },
                         saveBytes(c.pixelSize));
                 }
             }});
    }
    return cases;
}

bool wanted(const Options& options, const Case& c) {
    if (!options.only.empty()) return c.name == options.only;
    return options.filter.empty() || c.name.find(options.filter) != std::string::npos;
}

void printTables(const std::vector<Case>& cases, const Measures& measures,
                 const std::string& host) {
    std::vector<TableRow> loads;
    std::vector<TableRow> saves;
    for (const Case& c : cases) (c.load ? loads : saves).push_back(c.row);
    printTable(loads, measures, "kept", "fresh", host);
    printTable(saves, measures, "block", "buffer", host);
}

// The other build's measures of one case, from a run of its own.
Measures besideRun(const Options& options, const Case& c, const std::string& file) {
    const std::string command = options.beside + " " + std::to_string(options.runs) + " --case " +
                                c.name + " --write " + file + " > /dev/null";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the other build failed: %s\n", command.c_str());
    }
    return readMeasures(file);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!installHost()) return 1;
    const std::vector<Case> cases = allCases();
    Measures measures;
    Measures ordinary;
    Measures other;
    const std::string otherFile =
        (options.write.empty() ? std::string("measures.txt") : options.write) + ".beside";
    for (const Case& c : cases) {
        if (!wanted(options, c)) continue;
        if (!options.beside.empty()) {
            for (const auto& [name, m] : besideRun(options, c, otherFile)) other[name] = m;
            setHugePages(false);
            c.run(ordinary, options.runs);
            setHugePages(true);
        }
        c.run(measures, options.runs);
    }
    printTables(cases, measures, hostDescription());
    if (!options.write.empty() && !writeMeasures(options.write, measures)) {
        std::fprintf(stderr, "cannot write %s\n", options.write.c_str());
        return 1;
    }
    if (options.beside.empty()) return 0;
    std::remove(otherFile.c_str());
    printTables(cases, other, "the other build's own, run as " + options.beside);
    std::vector<TableRow> rows;
    for (const Case& c : cases) rows.push_back(c.row);
    constexpr double goal = 0.85;
    std::printf("\nthe other build beside this build, each case run by both in turn\n");
    printComparison(rows, other, ordinary, measures, goal);
    return 0;
}
