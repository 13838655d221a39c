// SPDX-License-Identifier: MIT
#include "tools/kohost/limits/memory_budget.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kohost {

void MemoryBudget::acquire(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    // A lone oversized request can push inFlight_ past budget_; the min then makes the room left 0
    // instead of letting the unsigned subtraction wrap. With a budget of 100 and 150 in flight,
    // other requests wait.
    freed_.wait(lock,
                [&] { return inFlight_ == 0 || bytes <= budget_ - std::min(inFlight_, budget_); });
    inFlight_ += bytes;
}

void MemoryBudget::release(std::uint64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        inFlight_ -= std::min(bytes, inFlight_);
    }
    // Waiters ask for different sizes, so all of them wake and test again; a single one woken
    // might still not fit while another would.
    freed_.notify_all();
}

std::uint64_t MemoryBudget::inFlight() const {
    const std::lock_guard lock(mutex_);
    return inFlight_;
}

Reservation::Reservation(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget) {
    grow(bytes);
}

Reservation::~Reservation() {
    if (budget_ != nullptr) budget_->release(held_);
}

void Reservation::grow(std::uint64_t bytes) {
    if (budget_ == nullptr || bytes == 0) return;
    // Asks for the whole new share at once: holding 30 and growing by 20 waits for 50. Other
    // workers may take the 30 in between.
    budget_->release(held_);
    held_ += bytes;
    budget_->acquire(held_);
}

void Reservation::shrink(std::uint64_t bytes) {
    if (budget_ == nullptr) return;
    // Clamped so that held_ cannot wrap below zero and the destructor gives back just what
    // remains.
    bytes = std::min(bytes, held_);
    held_ -= bytes;
    budget_->release(bytes);
}

std::uint64_t defaultMemoryBudget() {
#ifdef _WIN32
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) return status.ullTotalPhys / 2;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) {
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
    }
#endif
    return std::uint64_t{1} << 30;  // unknown: a modest 1 GiB
}

std::optional<std::uint64_t> parseMemoryBudget(const std::string& text) {
    // Nine digits at most also keep the sum and the shift below within 64 bits.
    if (text.empty() || text.size() > 9) return std::nullopt;  // up to a petabyte
    std::uint64_t megabytes = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        megabytes = megabytes * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (megabytes == 0) return std::nullopt;
    return megabytes << 20;
}

}  // namespace kohost
