// SPDX-License-Identifier: MIT
#include "bench/bench_round.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "bench/bench_host.h"

namespace kobench {
namespace {

using Clock = std::chrono::steady_clock;

// Times a case and, straight after it, two copies between a pair of host blocks. timeRound takes
// the faster copy as the unit, which puts the fraction on the machine's better way of moving that
// many bytes. The blocks live as long as their CopyBaseline, so its host must already be set to
// the wanted pages.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uint8_t* hostBlock(std::size_t bytes) {
    auto* block = static_cast<std::uint8_t*>(newBlock(bytes));
    if (block == nullptr) {
        std::fprintf(stderr, "the host has no block of %zu bytes for the unit\n", bytes);
        std::abort();
    }
    return block;
}

// SSE2 stores past the caches from a 16-byte aligned start; plain copies for the ends.
void streamedCopy(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
#if defined(__x86_64__)
    // Bytes up to the next 16-byte boundary, which _mm_stream_si128 requires of its target: an
    // address ending in 9 gives 7, an aligned one 0.
    const std::size_t head =
        std::min(bytes, (16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) & 15);
    std::memcpy(to, from, head);
    std::size_t done = head;
    for (; done + 64 <= bytes; done += 64) {
        for (std::size_t k = 0; k < 64; k += 16) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + done + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done + k)));
        }
    }
    for (; done + 16 <= bytes; done += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + done),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + done)));
    }
    // Fewer than 16 bytes are left here, possibly none.
    std::memcpy(to + done, from + done, bytes - done);
    // Streaming stores are weakly ordered; the fence orders them before the stores that follow,
    // and keeps their cost from slipping past the end of the timing.
    _mm_sfence();
#else
    std::memcpy(to, from, bytes);
#endif
}

}  // namespace

// Both blocks are written once here, so that no copy pays for their first touch.
CopyBaseline::CopyBaseline(std::size_t bytes)
    : bytes_(bytes), from_(hostBlock(bytes)), to_(hostBlock(bytes)) {
    std::memset(from_, 1, bytes_);
    std::memset(to_, 0, bytes_);
}

CopyBaseline::~CopyBaseline() {
    freeBlock(from_);
    freeBlock(to_);
}

double CopyBaseline::timeMemcpy() {
    const Clock::time_point start = Clock::now();
    std::memcpy(to_, from_, bytes_);
    // The copy must not be left out: its result is read.
    volatile std::uint8_t sink = to_[bytes_ / 2];
    (void)sink;
    return secondsSince(start);
}

double CopyBaseline::timeStreamed() {
    const Clock::time_point start = Clock::now();
    streamedCopy(to_, from_, bytes_);
    // A volatile read of the result, as in timeMemcpy.
    volatile std::uint8_t sink = to_[bytes_ / 2];
    (void)sink;
    return secondsSince(start);
}

bool timeRound(const std::function<bool()>& once, CopyBaseline& baseline, Round& round) {
    const Clock::time_point start = Clock::now();
    // On failure the round keeps the values it came with and no copy is made.
    if (!once()) return false;
    round.caseSeconds = secondsSince(start);
    round.memcpySeconds = baseline.timeMemcpy();
    round.streamedSeconds = baseline.timeStreamed();
    round.copySeconds = std::min(round.memcpySeconds, round.streamedSeconds);
    return true;
}

}  // namespace kobench
