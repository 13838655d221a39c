// The tables the benchmark programs end with: each case's median rate in its two
// variants and its fraction of the memcpy timed in the same rounds, beside the goals;
// and, for the Windows build, each rate beside the Linux build's.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kobench {

// A case's median over its rounds.
struct Measure {
    double rate = 0;      // millions of pixels per second
    double fraction = 0;  // of the memcpy of the same bytes in the same rounds
};

using Measures = std::map<std::string, Measure>;

struct TableRow {
    std::string name;
    std::string primary;  // the benchmark names of the two variants
    std::string secondary;
    double primaryGoal;  // fractions; 0 for none
    double secondaryGoal;
};

void printTable(const std::vector<TableRow>& rows, const Measures& measures,
                const char* primaryTitle, const char* secondaryTitle, const std::string& host);

// Each variant's rate in `these` over its rate in `others` on the same pages (the goal
// is for this one) and in `othersOnHugePages`.
void printComparison(const std::vector<TableRow>& rows, const Measures& these,
                     const Measures& others, const Measures& othersOnHugePages, double goal);

}  // namespace kobench
