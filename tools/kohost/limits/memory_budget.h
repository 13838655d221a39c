// SPDX-License-Identifier: MIT
// The memory a batch may have in flight: each worker reserves what its picture will
// need before it allocates, and waits while that would pass the budget. A picture
// larger than the whole budget still goes, alone.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kohost {

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes) : budget_(bytes) {}
    // Waits until `bytes` fit beside what is in flight, or nothing is.
    void acquire(std::uint64_t bytes);
    void release(std::uint64_t bytes);
    std::uint64_t inFlight() const;

private:
    const std::uint64_t budget_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t inFlight_ = 0;
};

// One worker's share, given back when it goes; without a budget it does nothing.
class Reservation {
public:
    Reservation(MemoryBudget* budget, std::uint64_t bytes);
    ~Reservation();
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    // Reserves `bytes` more. The share held is given back while waiting, so that two
    // workers that both need more cannot wait for each other.
    void grow(std::uint64_t bytes);
    // Gives back `bytes` of the share, once they are freed.
    void shrink(std::uint64_t bytes);

private:
    MemoryBudget* budget_;
    std::uint64_t held_ = 0;
};

// Half of the machine's physical memory: a batch's default budget.
std::uint64_t defaultMemoryBudget();

// A --memory-budget value in megabytes (a whole number, at least 1).
std::optional<std::uint64_t> parseMemoryBudget(const std::string& text);

}  // namespace kohost
