// SPDX-License-Identifier: MIT
// The benchmark cases timed by a plain clock, for builds without Google Benchmark: the
// Windows build, run under wine, and the Linux build beside it.
//
//   timing_bench [RUNS] [FILTER] [--case NAME] [--write FILE] [--beside COMMAND]
//                [--pairs N]
//
// Every case runs RUNS rounds (7 unless given) after one warm-up, each beside its unit;
// the medians count. FILTER keeps the cases whose name contains it, --case the one so
// named. --write FILE keeps the measures in FILE. --beside COMMAND runs the other build
// (in make bench-windows, the Windows build under wine) and this build on ordinary
// pages, the only ones wine gives the Windows build, in turn, N times per case (5 unless
// --pairs says), and ends with the median of the ratios of the N adjacent pairs and
// their spread: rates measured far apart in time meet a shared machine in different
// states, a pair's two runs nearly the same one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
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
    int pairs = 5;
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
        } else if (argument == "--pairs" && valued) {
            options.pairs = std::max(1, std::atoi(argv[++i]));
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
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

// One variant of a case, on the host's huge pages unless `huge` is false.
void measure(Measures& measures, int runs, const std::string& name, bool huge,
             const std::function<bool()>& once, std::size_t bytes) {
    const HostPages pages(huge);
    const Measure m = measureRounds(runs, once, bytes);
    measures[name] = m;
    std::printf("%-46s %8.0f MPix/s %8.3f of the unit\n", name.c_str(), m.rate, m.fraction);
    std::fflush(stdout);
}

// One case: its table row and how its variants are measured; `huge` false puts them all
// on ordinary pages.
struct Case {
    std::string name;
    bool load;
    TableRow row;
    std::function<void(Measures&, int runs, bool huge)> run;
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const LoadCase& c : loadCases) {
        const TableRow row = tableRow(c);
        cases.push_back({c.name, true, row, [&c, row](Measures& measures, int runs, bool huge) {
                             BenchImage image;
                             const Bytes& file = fileOf(c.source);
                             const auto variant = [&](const std::string& name, Target target,
                                                      bool onHuge) {
                                 measure(
                                     measures, runs, name, onHuge,
                                     [&] { return loadOnce(file, c.format, image, target); },
                                     loadBytes(c.format));
                             };
                             variant(row.primary, Target::kept, huge);
                             variant(row.secondary, Target::fresh, huge);
                             variant(row.ordinary, Target::fresh, false);
                         }});
    }
    for (const SaveCase& c : saveCases) {
        const TableRow row = tableRow(c);
        cases.push_back(
            {c.name, false, row, [&c, row](Measures& measures, int runs, bool huge) {
                 Picture picture = c.make();
                 Saver saver;
                 const auto variant = [&](const std::string& name, Output output, bool onHuge) {
                     measure(
                         measures, runs, name, onHuge,
                         [&] { return Saver::expectedKind(saver.save(picture, c, output), c); },
                         saveBytes(c.pixelSize));
                 };
                 variant(row.primary, Output::newBlock, huge);
                 variant(row.secondary, Output::callerBuffer, huge);
                 variant(row.ordinary, Output::newBlock, false);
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
    printTable(loads, measures, "kept", "fresh", "4K fresh", host);
    printTable(saves, measures, "block", "buffer", "4K block", host);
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

// Each variant's ratios of the other build's rate over this build's, one per pair.
using Ratios = std::map<std::string, std::vector<double>>;

void addRatios(Ratios& ratios, const Measures& other, const Measures& these) {
    for (const auto& [name, mine] : these) {
        const auto theirs = other.find(name);
        if (theirs == other.end() || mine.rate <= 0 || theirs->second.rate <= 0) continue;
        ratios[name].push_back(theirs->second.rate / mine.rate);
    }
}

// A verdict only where every pair agrees: all ratios at or above the goal, or all below.
void printPairs(const std::vector<Case>& cases, const Ratios& ratios, const Measures& huge,
                double goal, int pairs) {
    std::printf(
        "\nthe other build over this build on the same (ordinary) pages: the median of "
        "%d adjacent pairs' ratios, their spread, and the verdict for the goal %.2f\n",
        pairs, goal);
    std::printf("%-40s %7s %13s %9s %s\n", "variant", "median", "spread", ".so huge", "verdict");
    for (const Case& c : cases) {
        for (const std::string* name : {&c.row.primary, &c.row.secondary}) {
            const auto found = ratios.find(*name);
            if (found == ratios.end() || found->second.empty()) continue;
            const std::vector<double>& values = found->second;
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            const auto onHuge = huge.find(*name);
            const char* verdict = *low >= goal   ? "meets the goal"
                                  : *high < goal ? "BELOW GOAL"
                                                 : "no verdict: the spread straddles the goal";
            std::printf("%-40s %7.2f %6.2f-%-6.2f %9.0f %s\n", name->c_str(), median(values), *low,
                        *high, onHuge == huge.end() ? 0.0 : onHuge->second.rate, verdict);
        }
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!installHost()) return 1;
    const std::vector<Case> cases = allCases();
    Measures measures;
    Ratios ratios;
    const std::string otherFile =
        (options.write.empty() ? std::string("measures.txt") : options.write) + ".beside";
    for (const Case& c : cases) {
        if (!wanted(options, c)) continue;
        if (!options.beside.empty()) {
            for (int pair = 0; pair < options.pairs; ++pair) {
                const Measures other = besideRun(options, c, otherFile);
                Measures ordinary;
                c.run(ordinary, options.runs, false);
                addRatios(ratios, other, ordinary);
            }
        }
        c.run(measures, options.runs, true);
    }
    printTables(cases, measures, hostDescription());
    if (!options.write.empty() && !writeMeasures(options.write, measures)) {
        std::fprintf(stderr, "cannot write %s\n", options.write.c_str());
        return 1;
    }
    if (options.beside.empty()) return 0;
    std::remove(otherFile.c_str());
    constexpr double goal = 0.85;
    printPairs(cases, ratios, measures, goal, options.pairs);
    return 0;
}
