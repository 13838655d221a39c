#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tools/kohost/commands/command.h"
#include "tools/kohost/conversion/batch_plan.h"
#include "tools/kohost/conversion/batch_run.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/conversion/memory_budget.h"
#include "tools/kohost/program/command_line.h"
#include "tools/kohost/program/interruption.h"
#include "tools/kohost/program/progress.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

namespace fs = std::filesystem;

// Set by SIGINT or SIGTERM: no new file is started, the files in hand are finished,
// so an interrupted batch leaves only complete pictures behind.
std::atomic<bool> stopRequested{false};

constexpr Option batchOptions[] = {
    {"out", 'o', "DIR", "the output folder (created if missing)"},
    {"recursive", 'r', nullptr, "search the folders below each INPUT folder too"},
    {"jobs", 'j', "N", "threads (default: one per core)"},
    {"to", 0, "TYPE",
     "the outputs' type, which gives their extension: bmp (the default), dib, png, jpg or "
     "jpeg, tif or tiff"},
    {"quality", 'q', "N", "JPEG quality, as for 'kohost convert'"},
    {"rle", 0, nullptr, "as for 'kohost convert'"},
    {"force24", 0, nullptr, "as for 'kohost convert'"},
    {"handle", 0, "PATH", "as for 'kohost convert'"},
    {"palette-alpha", 0, nullptr, "as for 'kohost convert'"},
    {"keep-orientation", 0, nullptr, "as for 'kohost convert'"},
    {"keep-values", 0, nullptr, "as for 'kohost convert'"},
    {"memory-budget", 0, "MB",
     "the memory the pictures in hand may take together; a thread waits before a picture "
     "that would pass it (default: half of the machine's memory)"},
    {"force", 0, nullptr,
     "replace existing outputs (without it they are reported as failures and left alone)"},
    {"skip-existing", 0, nullptr,
     "leave existing outputs alone and count them as skipped, to finish a batch that was "
     "interrupted"},
    {"no-sync", 0, nullptr,
     "flush nothing to the disk, for outputs that need no crash safety: quicker where the "
     "disk is slow, and a stopped or killed kohost still leaves no half-written output, but "
     "after a crash or a power cut an output may be missing, empty or cut short"},
};

constexpr char about[] =
    "usage: kohost batch INPUT... --out DIR [-r] [-j N] [--to TYPE] [-q N] [--rle]\n"
    "                    [--force24] [--handle PATH] [--palette-alpha]\n"
    "                    [--keep-orientation] [--keep-values]\n"
    "                    [--memory-budget MB] [--force | --skip-existing] [--no-sync]\n"
    "\n"
    "Converts every INPUT file, and the pictures (.bmp, .dib, .png, .jpg, .jpeg, .gif,\n"
    ".tif, .tiff) inside every INPUT folder, into DIR/<name>.bmp (or the type of\n"
    "--to), on N threads at once. Without -r only the files directly inside a folder\n"
    "are converted, and each subfolder left out is named in a note; with -r the\n"
    "folders below are searched too, and the tree is mirrored under DIR (in/a/b.png\n"
    "becomes DIR/a/b.bmp).\n"
    "A terminal shows a progress bar; otherwise each file gets a line. Each file is\n"
    "written under a temporary name and renamed into place, so an interrupted batch\n"
    "(Ctrl-C) finishes the files in hand and leaves no half-written picture; the same\n"
    "batch again with --skip-existing then converts the rest. A second Ctrl-C stops\n"
    "at once, removing the unfinished files. Each output's contents reach the disk\n"
    "before it gets its name, and each output folder is flushed at the end, so that\n"
    "after a crash or a power cut an output that is there is complete; --no-sync\n"
    "leaves that to the system.\n"
    "Exits with 1 when any file failed, after naming each with the reason.\n";

constexpr char examples[] =
    "examples:\n"
    "  kohost batch photos/ --out bmp/\n"
    "  kohost batch -r photos/ --out bmp/ --skip-existing\n"
    "  kohost batch *.png --out out -j 4 --rle\n"
    "  kohost batch scans/ --out /tmp/preview --no-sync\n";

// What the options ask for.
struct BatchOptions {
    fs::path outFolder;
    unsigned threads = 0;
    std::uint64_t budgetBytes = 0;
    std::string extension;  // of the outputs, from --to
    ConvertOptions convert;
};

// False with a usage error's message.
bool readOptions(const Arguments& arguments, BatchOptions* batch, std::string* error) {
    const auto folder = arguments.value("out");
    if (!folder) {
        *error = "name the output folder with --out DIR";
        return false;
    }
    batch->outFolder = pathFromText(*folder);
    if (arguments.positional().empty()) {
        *error = "name the pictures to convert";
        return false;
    }
    if (arguments.flag("force") && arguments.flag("skip-existing")) {
        *error = "give --force (replace outputs) or --skip-existing (keep them), not both";
        return false;
    }
    batch->threads = std::max(1u, std::thread::hardware_concurrency());
    if (auto jobs = arguments.value("jobs")) {
        char* end = nullptr;
        const long n = std::strtol(jobs->c_str(), &end, 10);
        if (end == jobs->c_str() || *end != '\0' || n < 1 || n > 256) {
            *error = "-j takes a number of threads from 1 to 256";
            return false;
        }
        batch->threads = static_cast<unsigned>(n);
    }
    batch->budgetBytes = defaultMemoryBudget();
    if (auto budget = arguments.value("memory-budget")) {
        const auto bytes = parseMemoryBudget(*budget);
        if (!bytes) {
            *error = "--memory-budget takes a number of megabytes";
            return false;
        }
        batch->budgetBytes = *bytes;
    }
    if (!outputExtension(arguments.value("to"), &batch->extension, error) ||
        !convertOptionsFrom(arguments, &batch->convert, error)) {
        return false;
    }
    batch->convert.skipExisting = arguments.flag("skip-existing");
    // Each output is flushed and renamed off the converting thread, and each folder
    // flushed once at the end; an output with nothing to flush is finished in place.
    batch->convert.folderSync = fileutil::FolderSync::later;
    batch->convert.leavePending = batch->convert.durability == fileutil::Durability::durable;
    return true;
}

std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string plural(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The summary line, and the exit status: 130 when interrupted, 1 when a file failed.
int summarise(const BatchTotals& totals, bool quiet) {
    if (!quiet) {
        std::string summary = totals.interrupted ? "interrupted: " : "";
        summary += "converted " + std::to_string(totals.converted) + " of " +
                   plural(totals.jobs, "file", "files");
        char figures[128];
        std::snprintf(figures, sizeof figures, " in %.1f s on %s: %s in, %s out", totals.seconds,
                      plural(totals.threads, "thread", "threads").c_str(),
                      megabytes(totals.bytesIn).c_str(), megabytes(totals.bytesOut).c_str());
        summary += figures;
        if (totals.skipped != 0)
            summary += ", " + std::to_string(totals.skipped) + " skipped (already there)";
        if (totals.failed() != 0) summary += ", " + std::to_string(totals.failed()) + " failed";
        if (totals.interrupted)
            summary += ", " + std::to_string(totals.jobs - totals.attempted) + " not started";
        std::printf("%s\n", summary.c_str());
    }
    if (totals.interrupted) {
        std::fprintf(stderr, "kohost batch: interrupted; %s not started%s\n",
                     plural(totals.jobs - totals.attempted, "file was", "files were").c_str(),
                     totals.jobs != totals.attempted
                         ? " (run it again with --skip-existing to finish)"
                         : "");
        return 130;
    }
    return totals.failed() != 0 ? exitFailed : exitOk;
}

int run(const GlobalOptions& options, const Arguments& arguments) {
    std::string error;
    BatchOptions batch;
    BatchPlan plan;
    if (!readOptions(arguments, &batch, &error) ||
        !planBatch(arguments.positional(), arguments.flag("recursive"), batch.outFolder,
                   batch.extension, &plan, &error)) {
        return usageError("batch", error);
    }
    if (!options.quiet) {
        for (const fs::path& skipped : plan.skippedFolders) {
            std::fprintf(stderr,
                         "kohost batch: note: left out the folder %s; give -r to convert the "
                         "pictures in subfolders\n",
                         pathText(skipped).c_str());
        }
    }
    if (plan.jobs.empty()) {
        if (!options.quiet) std::fprintf(stderr, "kohost batch: no pictures to convert\n");
        return exitOk;
    }
    if (!prepareFolders(batch.outFolder, plan.jobs, &error)) return fail(error);

    auto session = Session::open(options.module, options.store, &error);
    if (!session) return fail(error);
    MemoryBudget budget(batch.budgetBytes);
    batch.convert.budget = &budget;
    noteHandleDefaults(*session, batch.convert);
    stopOnInterrupt(stopRequested);
    Progress progress(plan.jobs.size(), errorIsTerminal(), options.quiet);
    const BatchTotals totals = runBatch(*session, plan.jobs, batch.outFolder, batch.convert,
                                        batch.threads, progress, stopRequested);
    return summarise(totals, options.quiet);
}

}  // namespace

const Command batchCommand{
    .name = "batch",
    .summary = "convert many pictures into a folder of BMP (or other) files, in parallel",
    .about = about,
    .options = batchOptions,
    .examples = examples,
    .run = run,
};

}  // namespace kohost
