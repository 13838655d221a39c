// SPDX-License-Identifier: MIT
// A batch's jobs at work: converting threads take them, the largest inputs first, and
// hand each written file to the flushing stage; a file is counted and reported once it
// is under its final name. One file's failure is that file's alone.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/kohost/base/progress.h"
#include "tools/kohost/conversion/batch_plan.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/session/session.h"

namespace kohost {

struct BatchTotals {
    std::size_t jobs = 0;
    std::size_t attempted = 0;  // started; the rest were left when the batch was stopped
    std::size_t converted = 0;
    std::size_t skipped = 0;  // the output was there and --skip-existing kept it
    std::uintmax_t bytesIn = 0;
    std::uintmax_t bytesOut = 0;
    unsigned threads = 0;
    double seconds = 0;
    bool interrupted = false;          // `stop` was set
    std::size_t unflushedFolders = 0;  // output folders whose flush failed, each reported
    std::size_t failed() const { return attempted - converted - skipped; }
};

// Converts the jobs on up to `threads` threads with `convert`, whose outputs are left
// pending for the flushing stage when it says so, then flushes the folders under
// `outFolder` that were written into, unless the outputs are unsynced. Once `stop` is
// set no job is started; the jobs in hand are finished.
BatchTotals runBatch(const Session& session, const std::vector<BatchJob>& jobs,
                     const std::filesystem::path& outFolder, const ConvertOptions& convert,
                     unsigned threads, Progress& progress, const std::atomic<bool>& stop);

}  // namespace kohost
