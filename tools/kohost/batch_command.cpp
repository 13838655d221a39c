#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include "tools/kohost/arguments.h"
#include "tools/kohost/commands.h"
#include "tools/kohost/converter.h"
#include "tools/kohost/file_io.h"
#include "tools/kohost/picture_type.h"
#include "tools/kohost/progress.h"
#include "refhost/atomic_file.h"
#include "tools/kohost/session.h"

namespace kohost {
namespace {

namespace fs = std::filesystem;

// Set by SIGINT or SIGTERM: no new file is started, the files in hand are finished,
// so an interrupted batch leaves only complete pictures behind.
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void requestStop(int) { stopRequested.store(true); }

struct Job {
    fs::path input;
    fs::path output;
};

// Files named on the command line, and the pictures directly inside named folders.
bool collectInputs(const std::vector<std::string>& names, std::vector<fs::path>* inputs,
                   std::string* error) {
    for (const std::string& name : names) {
        std::error_code failed;
        if (fs::is_directory(name, failed)) {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(name, failed)) {
                if (entry.is_regular_file() && hasReadableExtension(entry.path())) found.push_back(entry.path());
            }
            std::sort(found.begin(), found.end());
            inputs->insert(inputs->end(), found.begin(), found.end());
        } else if (fs::is_regular_file(name, failed)) {
            inputs->push_back(name);
        } else {
            *error = name + " is neither a file nor a folder";
            return false;
        }
        if (failed) {
            *error = "cannot read " + name + ": " + failed.message();
            return false;
        }
    }
    return true;
}

// Each input becomes OUT/<its name>.bmp; two inputs may not claim one output.
bool planJobs(const std::vector<fs::path>& inputs, const fs::path& folder, std::vector<Job>* jobs,
              std::string* error) {
    std::map<fs::path, fs::path> claimed;
    for (const fs::path& input : inputs) {
        fs::path output = folder / input.filename();
        output.replace_extension(".bmp");
        const auto [at, fresh] = claimed.emplace(output, input);
        if (!fresh) {
            *error = input.string() + " and " + at->second.string() + " would both become " +
                     output.string() + "; convert them in separate batches";
            return false;
        }
        jobs->push_back({input, output});
    }
    return true;
}

std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

int batchCommand(const GlobalOptions& options, const std::vector<std::string>& words) {
    const Arguments arguments(words, {"out", "jobs", "handle"});
    if (!arguments.ok()) return usageError("batch", arguments.error());
    if (auto unknown = arguments.unknownOption({"out", "jobs", "handle", "rle", "force24", "force"});
        !unknown.empty()) {
        return usageError("batch", "unknown option " + unknown);
    }
    const auto folder = arguments.value("out");
    if (!folder) return usageError("batch", "name the output folder with --out DIR");
    if (arguments.positional().empty()) return usageError("batch", "name the pictures to convert");
    unsigned jobsWanted = std::max(1u, std::thread::hardware_concurrency());
    if (auto jobs = arguments.value("jobs")) {
        char* end = nullptr;
        const long n = std::strtol(jobs->c_str(), &end, 10);
        if (end == jobs->c_str() || *end != '\0' || n < 1 || n > 256) {
            return usageError("batch", "-j takes a number of threads from 1 to 256");
        }
        jobsWanted = static_cast<unsigned>(n);
    }

    std::string error;
    std::vector<fs::path> inputs;
    std::vector<Job> jobs;
    if (!collectInputs(arguments.positional(), &inputs, &error) ||
        !planJobs(inputs, *folder, &jobs, &error)) {
        return usageError("batch", error);
    }
    std::error_code failed;
    fs::create_directories(*folder, failed);
    if (failed) return fail("cannot create the folder " + *folder + ": " + failed.message());
    refhost::removeStaleTemporaries(*folder);

    auto session = Session::open(options.module, options.store, &error);
    if (!session) return fail(error);
    ConvertOptions convert;
    if (!convertOptionsFrom(arguments, &convert, &error)) return usageError("batch", error);

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    Progress progress(jobs.size(), errorIsTerminal());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> converted{0};
    std::atomic<std::uintmax_t> bytesIn{0};
    std::atomic<std::uintmax_t> bytesOut{0};
    std::atomic<unsigned> running{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(jobsWanted, jobs.size()));
    running = threads;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::size_t i; !stopRequested.load() && (i = next++) < jobs.size();) {
                const ConvertResult result = convertFile(*session, jobs[i].input, jobs[i].output, convert);
                if (result.ok) {
                    ++converted;
                    bytesOut += result.bytesOut;
                }
                bytesIn += result.bytesIn;
                progress.fileDone(result.ok,
                                  result.ok ? jobs[i].output.string() + ": " + result.message
                                            : "FAILED " + result.message,
                                  result.bytesIn);
            }
            --running;
        });
    }
    while (running.load() != 0) {
        progress.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& worker : workers) worker.join();
    progress.finish();

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t attempted = std::min(next.load(), jobs.size());
    const std::size_t failures = attempted - converted.load();
    std::printf("converted %zu of %zu files in %.1f s on %u threads: %s in, %s out", converted.load(),
                jobs.size(), seconds, threads, megabytes(bytesIn).c_str(),
                megabytes(bytesOut).c_str());
    std::printf(failures != 0 ? ", %zu failed\n" : "\n", failures);
    if (stopRequested.load()) {
        std::fprintf(stderr, "kohost batch: interrupted; %zu files were not started\n",
                     jobs.size() - attempted);
        return 130;
    }
    return failures != 0 ? exitFailed : exitOk;
}

}  // namespace kohost
