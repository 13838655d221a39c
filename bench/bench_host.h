// What the benchmarks share: a host that behaves as a real one would around the module,
// and the table that sets each case's median rate against its memcpy baseline and goal.
//
// Large blocks and fresh images are new pages from the system on every request, so a
// load or save pays the page faults a host that allocates pays; memory blocks are not
// filled with a pattern, as the reference host's are. Everything else is the reference
// host's.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codec/image.h"

namespace kobench {

constexpr std::int32_t side = 4096;
constexpr std::int64_t pixelCount = std::int64_t{side} * side;

// Sizing a kept image to the format and size it already has keeps its pixels; sizing
// a fresh one gives it new pages.
void installHost();

// Gives a block from the memory service back, as the host that made it would.
void freeBlock(void* block);

// An image record owned by the benchmark: kept, it keeps its pixels across loads;
// fresh, its pixels are given back after each load (by release()).
class BenchImage {
public:
    BenchImage();
    ~BenchImage();
    BenchImage(const BenchImage&) = delete;
    BenchImage& operator=(const BenchImage&) = delete;
    koImage* get() { return &image_; }
    void release();  // gives the pixels back; the next load sizes it anew

private:
    koImage image_{};
};

// Items are pixels: items_per_second is the pixel rate.
void setRate(benchmark::State& state);

// A memcpy of `bytes` bytes from one buffer into another, the same pair every time.
void memcpyBaseline(benchmark::State& state, std::size_t bytes);

// One line of the final table: a case in its two variants against a baseline.
struct TableRow {
    std::string name;
    std::string primary;    // the variant the goal is for
    std::string secondary;  // the other variant, shown beside it
    std::string baseline;
    double goal;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<TableRow> rows, std::string primaryTitle,
                           std::string secondaryTitle);
    void ReportRuns(const std::vector<Run>& runs) override;
    void printTable() const;

private:
    std::vector<TableRow> rows_;
    std::string primaryTitle_;
    std::string secondaryTitle_;
    std::map<std::string, double> rates_;
};

// Runs the registered benchmarks and prints the table.
int runAll(int argc, char** argv, std::vector<TableRow> rows, const char* primaryTitle,
           const char* secondaryTitle);

}  // namespace kobench
