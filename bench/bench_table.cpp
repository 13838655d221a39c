// SPDX-License-Identifier: MIT
#include "bench/bench_table.h"

#include <algorithm>
#include <cstdio>

#include "bench/bench_build.h"

namespace kobench {
namespace {

// Prints benchmark measures as a fixed-width table of rows whose names are looked up in a map.
// printTable checks that there is something to show, prints the heading, then walks the rows. find
// turns a name without a measure into null, which printVariant shows as dashes, and a flag passed
// through both variants of a row decides its closing mark.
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
        // The flag is only ever raised here, so a good second variant cannot clear a miss by the
        // first. A fraction of 0.80 against a goal of 0.85 raises it; one equal to the goal does
        // not.
        below = below || measure->fraction < goal;
    } else {
        std::printf(" %5s", "");
    }
}

}  // namespace

const char* buildDescription() { return KOBENCH_BUILD; }

void printTable(const std::vector<TableRow>& rows, const Measures& measures,
                const char* primaryTitle, const char* secondaryTitle, const char* ordinaryTitle,
                const std::string& host) {
    const bool measured = std::any_of(rows.begin(), rows.end(), [&](const TableRow& row) {
        return find(measures, row.primary) != nullptr || find(measures, row.secondary) != nullptr;
    });
    // An ordinary measure alone does not count, matching the row test below, so no heading is
    // printed over an empty table.
    if (!measured) return;
    std::printf("\nhost: %s\nbuild: %s\n", host.c_str(), buildDescription());
    std::printf("%-28s %8s %8s %5s %8s %8s %5s %8s %8s\n", "case (MPix/s; of the unit)",
                primaryTitle, "fraction", "goal", secondaryTitle, "fraction", "goal", ordinaryTitle,
                "fraction");
    for (const TableRow& row : rows) {
        const Measure* primary = find(measures, row.primary);
        const Measure* secondary = find(measures, row.secondary);
        if (primary == nullptr && secondary == nullptr) continue;
        bool below = false;
        std::printf("%-28s", row.name.c_str());
        printVariant(primary, row.primaryGoal, below);
        printVariant(secondary, row.secondaryGoal, below);
        if (const Measure* ordinary = find(measures, row.ordinary); ordinary != nullptr) {
            std::printf(" %8.0f %8.3f", ordinary->rate, ordinary->fraction);
        } else {
            std::printf(" %8s %8s", "-", "-");
        }
        std::printf("%s\n", below ? "  BELOW GOAL" : "");
    }
    std::fflush(stdout);
}

}  // namespace kobench
