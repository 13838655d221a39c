#include "bench/bench_table.h"

#include <cstdio>

namespace kobench {

void printTable(const std::vector<TableRow>& rows, const std::map<std::string, double>& rates,
                const char* primaryTitle, const char* secondaryTitle) {
    std::printf("\n%-34s %9s %9s %9s %9s %6s\n", "case (MPix/s; fraction of memcpy)", primaryTitle,
                "fraction", secondaryTitle, "fraction", "goal");
    for (const TableRow& row : rows) {
        const auto primary = rates.find(row.primary);
        const auto secondary = rates.find(row.secondary);
        const auto baseline = rates.find(row.baseline);
        if (primary == rates.end() || baseline == rates.end()) continue;
        const double fraction = primary->second / baseline->second;
        const double otherRate = secondary == rates.end() ? 0.0 : secondary->second;
        std::printf("%-34s %9.0f %9.3f %9.0f %9.3f %6.2f %s\n", row.name.c_str(), primary->second,
                    fraction, otherRate, otherRate / baseline->second, row.goal,
                    row.goal > 0 && fraction < row.goal ? "BELOW GOAL" : "");
    }
    std::fflush(stdout);
}

}  // namespace kobench
