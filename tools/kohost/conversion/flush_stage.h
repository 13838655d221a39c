// SPDX-License-Identifier: MIT
// The last stage of a batch's files: the converting threads hand each written file
// over, and the stage's own threads flush it and rename it into place, so that a
// converting thread goes on to its next file while the disk takes the last one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "tools/kohost/conversion/converter.h"

namespace kohost {

class FlushStage {
public:
    // Finishes one job's written file (result.pending) and reports it.
    using Finish = std::function<void(std::size_t job, ConvertResult&)>;

    // A thread that hands over a file waits while `limit` files are waiting already,
    // which bounds the files held open.
    FlushStage(unsigned threads, std::size_t limit, Finish finish);

    // The files that may wait for `threads` converting threads: enough that a converting
    // thread seldom waits on the disk, whose flushes come slower than conversions in
    // bursts; at most a quarter of the files the process may hold open.
    static std::size_t defaultLimit(unsigned threads);
    ~FlushStage() { close(); }
    FlushStage(const FlushStage&) = delete;
    FlushStage& operator=(const FlushStage&) = delete;

    void hand(std::size_t job, ConvertResult result);

    // Every file handed over finished; no more come.
    void close();

private:
    void run();

    const std::size_t limit_;
    const Finish finish_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<std::pair<std::size_t, ConvertResult>> waiting_;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace kohost
