// SPDX-License-Identifier: MIT
#include "bench/bench_results.h"

#include <fstream>

namespace kobench {

// Stores measures as text and reads them back by whitespace-separated extraction, so a benchmark
// name must not contain spaces; reading ends at the first entry that does not parse.
bool writeMeasures(const std::string& file, const Measures& measures) {
    std::ofstream out(file);
    for (const auto& [name, measure] : measures) {
        out << name << ' ' << measure.rate << ' ' << measure.fraction << '\n';
    }
    return static_cast<bool>(out);
}

Measures readMeasures(const std::string& file) {
    Measures measures;
    std::ifstream in(file);
    std::string name;
    Measure measure;
    while (in >> name >> measure.rate >> measure.fraction) measures[name] = measure;
    return measures;
}

}  // namespace kobench
