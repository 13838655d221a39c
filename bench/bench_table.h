// The table every benchmark program ends with: each case's median rate in its two
// variants as a fraction of its memcpy baseline's, beside the goal of the first variant.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kobench {

struct TableRow {
    std::string name;
    std::string primary;    // the variant the goal is for
    std::string secondary;  // the other variant, shown beside it
    std::string baseline;
    double goal;  // 0: none
};

// rates: millions of pixels per second by benchmark name.
void printTable(const std::vector<TableRow>& rows, const std::map<std::string, double>& rates,
                const char* primaryTitle, const char* secondaryTitle);

}  // namespace kobench
