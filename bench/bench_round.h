// One round of a case: the case timed once, then a memcpy of as many bytes between two
// buffers kept for the whole run, timed right after it. The fraction a table shows is
// the memcpy's time over the case's in the same rounds, so that both meet the machine
// in the same state: another build on the same cores slows them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kobench {

class CopyBaseline {
public:
    explicit CopyBaseline(std::size_t bytes);
    // Seconds of one copy.
    double time();

private:
    std::vector<std::uint8_t> from_;
    std::vector<std::uint8_t> to_;
};

struct Round {
    double caseSeconds = 0;
    double copySeconds = 0;
};

// False when the case failed; the round is then not timed.
bool timeRound(const std::function<bool()>& once, CopyBaseline& baseline, Round& round);

}  // namespace kobench
