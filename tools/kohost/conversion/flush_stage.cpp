// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/flush_stage.h"

#include <algorithm>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace kohost {

std::size_t FlushStage::defaultLimit(unsigned threads) {
    // Each waiting file is an open file and its contents in the system's cache, which the
    // system bounds by itself. Two files a converting thread made the threads wait a tenth
    // of a batch on a shared virtual disk; 128 keeps them from waiting on all but the
    // slowest disks, and with the files being written and flushed stays within the
    // temporaries that a second interrupt removes at once (fileutil keeps 256 in hand).
    std::size_t limit = 128;
#ifndef _WIN32
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        limit = std::min<std::size_t>(limit, files.rlim_cur / 4);
#endif
    return std::max<std::size_t>(limit, 2 * std::size_t{threads});
}

FlushStage::FlushStage(unsigned threads, std::size_t limit, Finish finish)
    : limit_(limit), finish_(std::move(finish)) {
    for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
}

void FlushStage::hand(std::size_t job, ConvertResult result) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return waiting_.size() < limit_; });
    waiting_.emplace_back(job, std::move(result));
    work_.notify_one();
}

void FlushStage::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    work_.notify_all();
    for (auto& thread : threads_) thread.join();
    threads_.clear();
}

void FlushStage::run() {
    for (;;) {
        std::pair<std::size_t, ConvertResult> item;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return closed_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            item = std::move(waiting_.front());
            waiting_.pop_front();
        }
        room_.notify_one();
        finish_(item.first, item.second);
    }
}

}  // namespace kohost
