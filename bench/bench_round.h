// SPDX-License-Identifier: MIT
// One round of a case: the case timed once, then the unit timed right after it: the
// faster of a memcpy and a copy with cache-bypassing stores of as many bytes, between two
// blocks of the host kept for the whole run, so on the same kind of pages as the
// host's pictures and blocks (2 MB pages where the host uses them). The fraction a table
// shows is the unit's time over the case's in the same rounds, so that both meet the
// machine in the same state: another build on the same cores slows them together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kobench {

class CopyBaseline {
public:
    // The blocks take the pages the host gives at the time.
    explicit CopyBaseline(std::size_t bytes);
    ~CopyBaseline();
    CopyBaseline(const CopyBaseline&) = delete;
    CopyBaseline& operator=(const CopyBaseline&) = delete;
    // Seconds of one copy each way.
    double timeMemcpy();
    double timeStreamed();

private:
    std::size_t bytes_;
    std::uint8_t* from_;
    std::uint8_t* to_;
};

struct Round {
    double caseSeconds = 0;
    double copySeconds = 0;  // the unit: the faster of the two copies
    double memcpySeconds = 0;
    double streamedSeconds = 0;
};

// False when the case failed; the round is then not timed.
bool timeRound(const std::function<bool()>& once, CopyBaseline& baseline, Round& round);

}  // namespace kobench
