// SPDX-License-Identifier: MIT
// The tables the benchmark programs end with: each case's median rate in its two
// variants and on ordinary pages, and its fraction of the unit timed in the same rounds,
// beside the goals.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kobench {

// A case's median over its rounds.
struct Measure {
    double rate = 0;      // millions of pixels per second
    double fraction = 0;  // of the unit (bench_round.h) of the same bytes in the same rounds
};

using Measures = std::map<std::string, Measure>;

struct TableRow {
    std::string name;
    std::string primary;  // the benchmark names of the two variants
    std::string secondary;
    // The fresh variant (a new picture, a new block) on the ordinary pages every host
    // without huge pages has.
    std::string ordinary;
    double primaryGoal;  // fractions; 0 for none
    double secondaryGoal;
};

void printTable(const std::vector<TableRow>& rows, const Measures& measures,
                const char* primaryTitle, const char* secondaryTitle, const char* ordinaryTitle,
                const std::string& host);

// What the programs were built as: the build type and the flags of the module's code.
const char* buildDescription();

}  // namespace kobench
