#include "bench/bench_round.h"

#include <chrono>
#include <cstring>

namespace kobench {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Both buffers are written once here, so that no copy pays for their first touch.
CopyBaseline::CopyBaseline(std::size_t bytes) : from_(bytes, 1), to_(bytes, 0) {}

double CopyBaseline::time() {
    const Clock::time_point start = Clock::now();
    std::memcpy(to_.data(), from_.data(), from_.size());
    // The copy must not be left out: its result is read.
    volatile std::uint8_t sink = to_[to_.size() / 2];
    (void)sink;
    return secondsSince(start);
}

bool timeRound(const std::function<bool()>& once, CopyBaseline& baseline, Round& round) {
    const Clock::time_point start = Clock::now();
    if (!once()) return false;
    round.caseSeconds = secondsSince(start);
    round.copySeconds = baseline.time();
    return true;
}

}  // namespace kobench
