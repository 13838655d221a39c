// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/batch_run.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tools/kohost/base/command_line.h"
#include "tools/kohost/conversion/file_io.h"
#include "tools/kohost/conversion/file_times.h"
#include "tools/kohost/conversion/flush_stage.h"

namespace kohost {

namespace fs = std::filesystem;

namespace {

// The largest inputs first, so that no thread is left with a large one at the end
// while the others have nothing to do.
std::vector<std::size_t> largestFirst(const std::vector<BatchJob>& jobs) {
    std::vector<std::size_t> order(jobs.size());
    std::vector<std::uintmax_t> sizes(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::error_code ignored;
        sizes[i] = fs::file_size(jobs[i].input, ignored);
        if (ignored) sizes[i] = 0;
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

}  // namespace

BatchTotals runBatch(const Session& session, const std::vector<BatchJob>& jobs,
                     const fs::path& outFolder, const ConvertOptions& convert, unsigned threads,
                     Progress& progress, const std::atomic<bool>& stop) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> converted{0};
    std::atomic<std::size_t> skipped{0};
    std::atomic<std::uintmax_t> bytesIn{0};
    std::atomic<std::uintmax_t> bytesOut{0};
    // Converting threads still at work; the last one to end wakes the waiting main thread.
    unsigned running = 0;
    std::mutex runningMutex;
    std::condition_variable allDone;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    threads = static_cast<unsigned>(std::clamp<std::size_t>(jobs.size(), 1, threads));
    const std::vector<std::size_t> order = largestFirst(jobs);
    // A file is counted and reported once it is under its final name.
    const auto report = [&](std::size_t i, ConvertResult& result) {
        // What is left after convertFile's own catching (a line that cannot be built)
        // must still not end the batch.
        try {
            if (result.ok && result.pending.active()) {
                std::string failure;
                if (!finishFile(jobs[i].output, result.pending, &failure)) {
                    result.ok = false;
                    result.message = pathText(jobs[i].input) + ": " + failure;
                }
            }
            std::error_code ignored;
            if (!result.ok && convert.skipExisting && fs::exists(jobs[i].output, ignored)) {
                // It was not there when this file was started, so another run (a batch
                // at the same time) named it meanwhile: as done by an earlier run.
                result.skipped = true;
                result.message = pathText(jobs[i].output) + " exists; skipped";
            }
            std::string untimed;
            if (result.ok && convert.preserveTimes &&
                !copyModificationTime(jobs[i].input, jobs[i].output, &untimed)) {
                result.ok = false;
                result.message = pathText(jobs[i].output) + ": " + untimed;
            }
            if (result.skipped) {
                ++skipped;
            } else if (result.ok) {
                ++converted;
                bytesOut += result.bytesOut;
            }
            bytesIn += result.bytesIn;
            const bool ok = result.ok || result.skipped;
            progress.fileDone(ok,
                              result.ok ? pathText(jobs[i].output) + ": " + result.message
                              : ok      ? result.message
                                        : "FAILED " + result.message,
                              result.bytesIn);
        } catch (...) {
            progress.fileDone(false, "FAILED " + pathText(jobs[i].input), 0);
        }
    };
    // The flushing threads mostly wait on the disk, so as many as convert cost little;
    // outputs with nothing to flush are finished by the converting threads.
    FlushStage flushing(convert.leavePending ? threads : 0, FlushStage::defaultLimit(threads),
                        report);
    running = threads;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t n; !stop.load() && (n = next++) < jobs.size();) {
                const std::size_t i = order[n];
                try {
                    ConvertResult result =
                        convertFile(session, jobs[i].input, jobs[i].output, convert);
                    if (result.pending.active()) {
                        flushing.hand(i, std::move(result));
                    } else {
                        report(i, result);
                    }
                } catch (...) {
                    progress.fileDone(false, "FAILED " + pathText(jobs[i].input), 0);
                }
            }
            const std::lock_guard<std::mutex> lock(runningMutex);
            if (--running == 0) allDone.notify_all();
        });
    }
    for (std::unique_lock<std::mutex> lock(runningMutex);
         !allDone.wait_for(lock, std::chrono::milliseconds(50), [&] { return running == 0; });) {
        lock.unlock();
        progress.tick();
        lock.lock();
    }
    for (auto& worker : workers) worker.join();
    flushing.close();
    std::vector<PlannedFailure> unflushed;
    if (convert.durability == fileutil::Durability::durable) {
        unflushed = syncOutputFolders(jobs, outFolder);
    }
    progress.finish();
    for (const PlannedFailure& folder : unflushed) {
        progress.report("FAILED " + pathText(folder.name) + ": " + folder.message);
    }

    BatchTotals totals;
    totals.jobs = jobs.size();
    totals.attempted = std::min(next.load(), jobs.size());
    totals.converted = converted.load();
    totals.skipped = skipped.load();
    totals.bytesIn = bytesIn.load();
    totals.bytesOut = bytesOut.load();
    totals.threads = threads;
    totals.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    totals.interrupted = stop.load();
    totals.unflushedFolders = unflushed.size();
    return totals;
}

}  // namespace kohost
