#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "fileutil/atomic_file.h"
#include "tools/kohost/arguments.h"
#include "tools/kohost/command_line.h"
#include "tools/kohost/commands.h"
#include "tools/kohost/converter.h"
#include "tools/kohost/file_io.h"
#include "tools/kohost/interruption.h"
#include "tools/kohost/memory_budget.h"
#include "tools/kohost/picture_type.h"
#include "tools/kohost/progress.h"
#include "tools/kohost/session.h"

namespace kohost {
namespace {

namespace fs = std::filesystem;

// Set by SIGINT or SIGTERM: no new file is started, the files in hand are finished,
// so an interrupted batch leaves only complete pictures behind.
std::atomic<bool> stopRequested{false};

struct Job {
    fs::path input;
    fs::path output;
};

// The files were flushed before their renames; one flush of each folder written into
// (and of those above it up to OUT, which may have new folders in them) now makes the
// renames last as well.
void syncOutputFolders(const std::vector<Job>& jobs, const fs::path& root) {
    std::set<fs::path> folders{root};
    for (const Job& job : jobs) {
        fs::path at = job.output.parent_path();
        while (!at.empty() && at != root && folders.insert(at).second) at = at.parent_path();
    }
    for (const fs::path& folder : folders) fileutil::syncFolder(folder);
}

// One input and the folder it was found under; its output keeps its place below that
// folder, so a recursive batch mirrors the tree under --out.
struct Input {
    fs::path file;
    fs::path root;  // empty for a file named on the command line
};

struct Collected {
    std::vector<Input> inputs;
    std::vector<fs::path> skippedFolders;  // subfolders left out without -r
};

// The pictures in `folder`, sorted; with `recursive` those of every folder below it.
// The output folder is never searched, so that a batch does not convert its own outputs.
bool collectFolder(const fs::path& folder, bool recursive, const fs::path& outputFolder,
                   Collected* collected, std::string* error) {
    std::error_code failed;
    std::vector<fs::path> found;
    // False for the output folder, which is neither searched nor noted.
    auto visit = [&](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (entry.is_directory(ignored)) {
            if (fs::equivalent(entry.path(), outputFolder, ignored)) return false;
            if (!recursive) collected->skippedFolders.push_back(entry.path());
        } else if (entry.is_regular_file(ignored) && hasReadableExtension(entry.path())) {
            found.push_back(entry.path());
        }
        return true;
    };
    if (recursive) {
        for (fs::recursive_directory_iterator
                 it(folder, fs::directory_options::skip_permission_denied, failed),
             end;
             !failed && it != end; it.increment(failed)) {
            if (!visit(*it)) it.disable_recursion_pending();
        }
    } else {
        for (fs::directory_iterator it(folder, failed), end; !failed && it != end;
             it.increment(failed)) {
            visit(*it);
        }
    }
    if (failed) {
        *error = "cannot read " + pathText(folder) + ": " + failed.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& file : found) collected->inputs.push_back({file, folder});
    return true;
}

// Files named on the command line, and the pictures inside named folders.
bool collectInputs(const std::vector<std::string>& names, bool recursive,
                   const fs::path& outputFolder, Collected* collected, std::string* error) {
    for (const std::string& text : names) {
        const fs::path name = pathFromText(text);
        std::error_code failed;
        if (fs::is_directory(name, failed)) {
            if (!collectFolder(name, recursive, outputFolder, collected, error)) return false;
        } else if (fs::is_regular_file(name, failed)) {
            collected->inputs.push_back({name, {}});
        } else if (fs::exists(name, failed)) {
            *error = text + " is neither a file nor a folder";
            return false;
        } else {
            *error = text + " does not exist";
            return false;
        }
    }
    std::sort(collected->skippedFolders.begin(), collected->skippedFolders.end());
    return true;
}

// Each input becomes OUT/<its place below its folder>/<its name><extension>; two
// inputs may not claim one output.
bool planJobs(const std::vector<Input>& inputs, const fs::path& folder,
              const std::string& extension, std::vector<Job>* jobs, std::string* error) {
    std::map<fs::path::string_type, fs::path> claimed;
    for (const Input& input : inputs) {
        fs::path output = folder / (input.root.empty() ? input.file.filename()
                                                       : input.file.lexically_relative(input.root));
        output.replace_extension(extension);
        const auto [at, fresh] = claimed.emplace(sameFileKey(output), input.file);
        if (!fresh) {
            *error = pathText(input.file) + " and " + pathText(at->second) + " would both become " +
                     pathText(output) + "; convert them in separate batches";
            return false;
        }
        jobs->push_back({input.file, output});
    }
    return true;
}

// The output folder and every folder below it that a job writes into, each swept of
// the temporaries an earlier batch killed outright may have left.
bool prepareFolders(const fs::path& folder, const std::vector<Job>& jobs, std::string* error) {
    std::vector<fs::path> folders{folder};
    for (const Job& job : jobs) folders.push_back(job.output.parent_path());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path& each : folders) {
        std::error_code failed;
        fs::create_directories(each, failed);
        if (failed) {
            *error = "cannot create the folder " + pathText(each) + ": " + failed.message();
            return false;
        }
        fileutil::removeStaleTemporaries(each);
    }
    return true;
}

// The extension of the batch's outputs, from --to: the type's name as given.
bool outputExtension(const std::optional<std::string>& type, std::string* extension,
                     std::string* error) {
    std::string name = type.value_or("bmp");
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!outputTypeByName(name)) {
        *error = "--to " + name + ": unknown type; use one of " + outputTypeNames();
        return false;
    }
    *extension = "." + name;
    return true;
}

// Finishes the files that the converting threads have written: each is flushed and
// renamed into place here, so that a converting thread goes on to its next file while
// the disk takes the last one. A thread that hands over a file waits while `limit`
// files are waiting already, which bounds the files held open.
class FlushStage {
public:
    using Finish = std::function<void(std::size_t job, ConvertResult&)>;

    FlushStage(unsigned threads, std::size_t limit, Finish finish)
        : limit_(limit), finish_(std::move(finish)) {
        for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { run(); });
    }
    ~FlushStage() { close(); }
    FlushStage(const FlushStage&) = delete;
    FlushStage& operator=(const FlushStage&) = delete;

    void hand(std::size_t job, ConvertResult result) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return waiting_.size() < limit_; });
        waiting_.emplace_back(job, std::move(result));
        work_.notify_one();
    }

    // Every file handed over finished; no more come.
    void close() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        work_.notify_all();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }

private:
    void run() {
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

    const std::size_t limit_;
    const Finish finish_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<std::pair<std::size_t, ConvertResult>> waiting_;
    bool closed_ = false;
    std::vector<std::thread> threads_;
};

std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

int batchCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {"out", "jobs", "handle", "to", "quality", "memory-budget"});
    if (!arguments.ok()) return usageError("batch", arguments.error());
    if (auto unknown = arguments.unknownOption({"out", "jobs", "handle", "to", "quality",
                                                "memory-budget", "rle", "force24", "force",
                                                "palette-alpha", "recursive", "skip-existing"});
        !unknown.empty()) {
        return usageError("batch", "unknown option " + unknown);
    }
    const auto folder = arguments.value("out");
    if (!folder) return usageError("batch", "name the output folder with --out DIR");
    const fs::path outFolder = pathFromText(*folder);
    if (arguments.positional().empty()) return usageError("batch", "name the pictures to convert");
    if (arguments.flag("force") && arguments.flag("skip-existing")) {
        return usageError(
            "batch", "give --force (replace outputs) or --skip-existing (keep them), not both");
    }
    unsigned jobsWanted = std::max(1u, std::thread::hardware_concurrency());
    if (auto jobs = arguments.value("jobs")) {
        char* end = nullptr;
        const long n = std::strtol(jobs->c_str(), &end, 10);
        if (end == jobs->c_str() || *end != '\0' || n < 1 || n > 256) {
            return usageError("batch", "-j takes a number of threads from 1 to 256");
        }
        jobsWanted = static_cast<unsigned>(n);
    }
    std::uint64_t budgetBytes = defaultMemoryBudget();
    if (auto budget = arguments.value("memory-budget")) {
        const auto bytes = parseMemoryBudget(*budget);
        if (!bytes) return usageError("batch", "--memory-budget takes a number of megabytes");
        budgetBytes = *bytes;
    }

    std::string error;
    std::string extension;
    Collected collected;
    std::vector<Job> jobs;
    if (!outputExtension(arguments.value("to"), &extension, &error) ||
        !collectInputs(arguments.positional(), arguments.flag("recursive"), outFolder, &collected,
                       &error) ||
        !planJobs(collected.inputs, outFolder, extension, &jobs, &error)) {
        return usageError("batch", error);
    }
    if (!options.quiet) {
        for (const fs::path& skipped : collected.skippedFolders) {
            std::fprintf(stderr,
                         "kohost batch: note: left out the folder %s; give -r to convert the "
                         "pictures in subfolders\n",
                         pathText(skipped).c_str());
        }
    }
    if (jobs.empty()) {
        if (!options.quiet) std::fprintf(stderr, "kohost batch: no pictures to convert\n");
        return exitOk;
    }
    if (!prepareFolders(outFolder, jobs, &error)) return fail(error);

    auto session = Session::open(options.module, options.store, &error);
    if (!session) return fail(error);
    MemoryBudget budget(budgetBytes);
    ConvertOptions convert;
    if (!convertOptionsFrom(arguments, &convert, &error)) return usageError("batch", error);
    convert.budget = &budget;
    convert.skipExisting = arguments.flag("skip-existing");
    convert.folderSync = fileutil::FolderSync::later;
    convert.leavePending = true;
    noteHandleDefaults(*session, convert);

    stopOnInterrupt(stopRequested);
    Progress progress(jobs.size(), errorIsTerminal(), options.quiet);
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
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobsWanted, jobs.size()));
    // The largest inputs first, so that no thread is left with a large one at the end
    // while the others have nothing to do.
    std::vector<std::size_t> order(jobs.size());
    {
        std::vector<std::uintmax_t> sizes(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            std::error_code ignored;
            sizes[i] = fs::file_size(jobs[i].input, ignored);
            if (ignored) sizes[i] = 0;
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    }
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
    // The flushing threads mostly wait on the disk, so as many as convert cost little.
    FlushStage flushing(threads, std::min<std::size_t>(128, 2 * std::size_t{threads}), report);
    running = threads;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t n; !stopRequested.load() && (n = next++) < jobs.size();) {
                const std::size_t i = order[n];
                try {
                    ConvertResult result =
                        convertFile(*session, jobs[i].input, jobs[i].output, convert);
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
    syncOutputFolders(jobs, outFolder);
    progress.finish();

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t attempted = std::min(next.load(), jobs.size());
    const std::size_t failures = attempted - converted.load() - skipped.load();
    const bool interrupted = stopRequested.load();
    if (!options.quiet) {
        std::string summary = interrupted ? "interrupted: " : "";
        summary += "converted " + std::to_string(converted.load()) + " of " +
                   plural(jobs.size(), "file", "files");
        char figures[128];
        std::snprintf(figures, sizeof figures, " in %.1f s on %s: %s in, %s out", seconds,
                      plural(threads, "thread", "threads").c_str(), megabytes(bytesIn).c_str(),
                      megabytes(bytesOut).c_str());
        summary += figures;
        if (skipped.load() != 0)
            summary += ", " + std::to_string(skipped.load()) + " skipped (already there)";
        if (failures != 0) summary += ", " + std::to_string(failures) + " failed";
        if (interrupted) summary += ", " + std::to_string(jobs.size() - attempted) + " not started";
        std::printf("%s\n", summary.c_str());
    }
    if (interrupted) {
        std::fprintf(
            stderr, "kohost batch: interrupted; %s not started%s\n",
            plural(jobs.size() - attempted, "file was", "files were").c_str(),
            jobs.size() != attempted ? " (run it again with --skip-existing to finish)" : "");
        return 130;
    }
    return failures != 0 ? exitFailed : exitOk;
}

}  // namespace kohost
