/*
 * Formats measures as text tables on stdout, looking each variant up by its benchmark name. A name
 * that is absent means the variant was not measured, whereas a failed case may be present with
 * zeros. Both tables flush at the end, so their text keeps its place beside other output.
 */
#include "bench/bench_table.h"

#include <algorithm>
#include <cstdio>

namespace kobench {
namespace {

const Measure* find(const Measures& measures, const std::string& name) {
    const auto found = measures.find(name);
    return found == measures.end() ? nullptr : &found->second;
}

// Rate, fraction and goal of one variant; blanks when it was not measured.
void printVariant(const Measure* measure, double goal, bool& below) {
    if (measure == nullptr) {
        std::printf(" %8s %8s %5s", "-", "-", "");
        return;
    }
    std::printf(" %8.0f %8.3f", measure->rate, measure->fraction);
    if (goal > 0) {
        std::printf(" %5.2f", goal);
        // Accumulates over both variants of a row, so one miss marks the whole line. A failed case
        // with fraction 0 misses any goal above 0.
        below = below || measure->fraction < goal;
    } else {
        std::printf(" %5s", "");
    }
}

}  // namespace

void printTable(const std::vector<TableRow>& rows, const Measures& measures,
                const char* primaryTitle, const char* secondaryTitle, const std::string& host) {
    // Prints nothing, not even the heading, when a filter has left none of these rows measured.
    const bool measured = std::any_of(rows.begin(), rows.end(), [&](const TableRow& row) {
        return find(measures, row.primary) != nullptr || find(measures, row.secondary) != nullptr;
    });
    if (!measured) return;
    std::printf("\nhost: %s\n", host.c_str());
    std::printf("%-28s %8s %8s %5s %8s %8s %5s\n", "case (MPix/s; of memcpy)", primaryTitle,
                "fraction", "goal", secondaryTitle, "fraction", "goal");
    for (const TableRow& row : rows) {
        const Measure* primary = find(measures, row.primary);
        const Measure* secondary = find(measures, row.secondary);
        if (primary == nullptr && secondary == nullptr) continue;
        bool below = false;
        std::printf("%-28s", row.name.c_str());
        printVariant(primary, row.primaryGoal, below);
        printVariant(secondary, row.secondaryGoal, below);
        std::printf("%s\n", below ? "  BELOW GOAL" : "");
    }
    std::fflush(stdout);
}

void printComparison(const std::vector<TableRow>& rows, const Measures& these,
                     const Measures& others, const Measures& othersOnHugePages, double goal) {
    std::printf("\n%-40s %8s %8s %6s %8s %6s\n", "case (MPix/s; goal for the same pages)", "DLL",
                ".so", "ratio", ".so huge", "ratio");
    for (const TableRow& row : rows) {
        // The variants get a line each here, since every line already compares three rates.
        for (const std::string* name : {&row.primary, &row.secondary}) {
            const Measure* mine = find(these, *name);
            const Measure* theirs = find(others, *name);
            const Measure* huge = find(othersOnHugePages, *name);
            // Rates that would be divisors must be above 0. A zero in `these` is let through and
            // shows as ratio 0.
            if (mine == nullptr || theirs == nullptr || huge == nullptr || theirs->rate <= 0 ||
                huge->rate <= 0) {
                continue;
            }
            // Only this ratio is held to the goal: 800 against 1000 MPix/s gives 0.80, below a
            // goal of 0.85. The huge-page ratio is printed for information.
            const double ratio = mine->rate / theirs->rate;
            std::printf("%-40s %8.0f %8.0f %6.2f %8.0f %6.2f%s\n", name->c_str(), mine->rate,
                        theirs->rate, ratio, huge->rate, mine->rate / huge->rate,
                        ratio < goal ? "  BELOW GOAL" : "");
        }
    }
    std::fflush(stdout);
}

}  // namespace kobench
