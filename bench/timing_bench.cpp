// The benchmark cases timed by a plain clock, for builds without Google Benchmark: the
// Windows build, run under wine, and the Linux build beside it. Every case runs `runs`
// times (7 unless the first argument says otherwise) after one warm-up; its median
// counts. A second argument keeps only the cases whose name contains it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_cases.h"
#include "bench/bench_table.h"
#include "codec/pixel_layout.h"

namespace {

using namespace kobench;

int runs = 7;
std::string filter;

// Millions of pixels per second, the median of the runs.
double medianRate(const std::function<bool()>& once) {
    if (!once()) return 0;
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!once()) return 0;
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return static_cast<double>(pixelCount) / seconds[seconds.size() / 2] / 1e6;
}

void measure(std::map<std::string, double>& rates, const std::string& name,
             const std::function<bool()>& once) {
    if (!filter.empty() && name.find(filter) == std::string::npos && name.rfind("memcpy", 0) != 0 &&
        name.rfind("Memcpy", 0) != 0) {
        return;
    }
    rates[name] = medianRate(once);
    std::printf("%-46s %9.0f MPix/s\n", name.c_str(), rates[name]);
    std::fflush(stdout);
}

void measureMemcpy(std::map<std::string, double>& rates, const std::string& name, int pixelBytes) {
    const auto bytes = static_cast<std::size_t>(pixelCount * pixelBytes);
    std::vector<std::uint8_t> source(bytes, 1);
    std::vector<std::uint8_t> destination(bytes, 0);
    volatile std::uint8_t sink = 0;
    measure(rates, name, [&] {
        std::memcpy(destination.data(), source.data(), bytes);
        sink = destination[bytes / 2];
        return true;
    });
    (void)sink;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
    if (argc > 2) filter = argv[2];
    installHost();
    std::map<std::string, double> rates;
    for (const std::int32_t format : {PF_GRAY8, PF_BGR24, PF_BGRA32}) {
        measureMemcpy(rates, loadBaseline(format), kobmp::bytesPerPixel(format));
    }
    for (const int pixelSize : {3, 4}) measureMemcpy(rates, saveBaseline(pixelSize), pixelSize);

    std::vector<TableRow> loadRows;
    for (const LoadCase& c : loadCases) {
        const std::string kept = std::string(c.name) + "/kept";
        const std::string fresh = std::string(c.name) + "/fresh";
        BenchImage image;
        const Bytes& file = fileOf(c.source);
        measure(rates, kept, [&] { return loadOnce(file, c.format, image, Target::kept); });
        measure(rates, fresh, [&] { return loadOnce(file, c.format, image, Target::fresh); });
        loadRows.push_back({c.name, kept, fresh, loadBaseline(c.format), c.goal});
    }
    std::vector<TableRow> saveRows;
    for (const SaveCase& c : saveCases) {
        const std::string block = std::string(c.name) + "/new_block";
        const std::string buffer = std::string(c.name) + "/caller_buffer";
        if (filter.empty() || std::string(c.name).find(filter) != std::string::npos) {
            Picture picture = c.make();
            Saver saver;
            const auto save = [&](Output output) {
                return Saver::expectedKind(saver.save(picture, c, output), c);
            };
            measure(rates, block, [&] { return save(Output::newBlock); });
            measure(rates, buffer, [&] { return save(Output::callerBuffer); });
        }
        saveRows.push_back({c.name, block, buffer, saveBaseline(c.pixelSize), c.goal});
    }
    printTable(loadRows, rates, "kept", "fresh");
    printTable(saveRows, rates, "block", "buffer");
    return 0;
}
