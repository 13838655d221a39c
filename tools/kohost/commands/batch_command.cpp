// SPDX-License-Identifier: MIT
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/interruption.h"
#include "tools/kohost/base/progress.h"
#include "tools/kohost/base/system_paths.h"
#include "tools/kohost/base/terminal_text.h"
#include "tools/kohost/commands/command.h"
#include "tools/kohost/commands/trace.h"
#include "tools/kohost/conversion/batch_plan.h"
#include "tools/kohost/conversion/batch_run.h"
#include "tools/kohost/conversion/converter.h"
#include "tools/kohost/limits/memory_budget.h"
#include "tools/kohost/session/session.h"

namespace kohost {
namespace {

namespace fs = std::filesystem;

// Set by SIGINT or SIGTERM: no new file is started, the files in hand are finished,
// so an interrupted batch leaves only complete pictures behind.
std::atomic<bool> stopRequested{false};

// Each entry holds the long name, the short letter or 0, the placeholder of the value or nullptr
// for a plain flag, and the help text. readOptions and run look options up by these long names, so
// a rename has to be made in both places.
constexpr Option batchOptions[] = {
    {"out", 'o', "DIR", "the output folder (created if missing)"},
    {"recursive", 'r', nullptr, "search the folders below each INPUT folder too"},
    {"jobs", 'j', "N", "threads (default: one per core)"},
    {"to", 0, "TYPE",
     "the outputs' type, which gives their extension: bmp (the default), dib, png, jpg or "
     "jpeg, tif or tiff"},
    {"keep-extension", 0, nullptr,
     "keep each input's extension and add the output's (photo.png becomes photo.png.bmp), so "
     "that photo.png and photo.jpg do not make one output"},
    {"quality", 'q', "N", "JPEG quality, as for 'kohost convert'"},
    {"rle", 0, nullptr, "as for 'kohost convert'"},
    {"force24", 0, nullptr, "as for 'kohost convert'"},
    {"handle", 0, "PATH", "as for 'kohost convert'"},
    {"palette-alpha", 0, nullptr, "as for 'kohost convert'"},
    {"keep-orientation", 0, nullptr, "as for 'kohost convert'"},
    {"keep-values", 0, nullptr, "as for 'kohost convert'"},
    {"background", 0, "COLOUR", "as for 'kohost convert'"},
    {"gray", 0, nullptr, "as for 'kohost convert'"},
    {"colors", 0, "N", "as for 'kohost convert'"},
    {"palette", 0, nullptr, "as for 'kohost convert'"},
    {"strip", 0, nullptr, "as for 'kohost convert'"},
    {"preserve-times", 0, nullptr, "give each output the modification time of its input"},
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

// The usage lines repeat the names in batchOptions, and the prose states defaults and exit status,
// so a change to either has to be carried over here.
constexpr SystemPaths about(
    "usage: kohost batch INPUT... --out DIR [-r] [-j N] [--to TYPE] [--keep-extension]\n"
    "                    [-q N] [--rle] [--force24] [--handle PATH] [--palette-alpha]\n"
    "                    [--keep-orientation] [--keep-values] [--background COLOUR]\n"
    "                    [--gray] [--colors N | --palette] [--strip] [--preserve-times]\n"
    "                    [--memory-budget MB] [--force | --skip-existing] [--no-sync]\n"
    "\n"
    "Converts every INPUT file, and the pictures (.bmp, .dib, .png, .jpg, .jpeg, .gif,\n"
    ".jfif, .tif, .tiff) inside every INPUT folder, into DIR/<name>.bmp (or the type of\n"
    "--to), on N threads at once. Without -r only the files directly inside a folder\n"
    "are converted, and each subfolder left out is named in a note; with -r the\n"
    "folders below are searched too, and the tree is mirrored under DIR (in/a/b.png\n"
    "becomes DIR/a/b.bmp).\n"
    "A file named twice is converted once; two inputs that would make one output\n"
    "(a.png and a.jpg) fail, each named, unless --keep-extension is given; a folder\n"
    "below an INPUT that cannot be read fails, and the rest is converted.\n"
    "A terminal shows a progress bar; otherwise each file gets a line. Each file is\n"
    "written under a temporary name and renamed into place, so an interrupted batch\n"
    "(Ctrl-C) finishes the files in hand and leaves no half-written picture; the same\n"
    "batch again with --skip-existing then converts the rest. A second Ctrl-C stops\n"
    "at once, removing the unfinished files. Each output's contents reach the disk\n"
    "before it gets its name, and each output folder is flushed at the end, so that\n"
    "after a crash or a power cut an output that is there is complete; --no-sync\n"
    "leaves that to the system.\n"
    "Exits with 1 when any file or folder failed, after naming each with the reason.\n");

constexpr SystemPaths examples(
    "examples:\n"
    "  kohost batch photos/ --out bmp/\n"
    "  kohost batch -r photos/ --out bmp/ --skip-existing\n"
    "  kohost batch *.png --out out -j 4 --rle\n"
    "  kohost batch scans/ --out /tmp/preview --no-sync\n");

// What the options ask for.
struct BatchOptions {
    fs::path outFolder;
    // 0 only until readOptions fills it in; after that at least 1.
    unsigned threads = 0;
    // In bytes, although the option is given in megabytes.
    std::uint64_t budgetBytes = 0;
    std::string extension;  // of the outputs, from --to
    // With replaceExtension a.png and a.jpg both ask for a.bmp, which the plan refuses;
    // --keep-extension gives a.png.bmp and a.jpg.bmp instead.
    OutputNames outputNames = OutputNames::replaceExtension;
    // Filled in steps: convertOptionsFrom first, then the batch's own settings in readOptions, and
    // the budget pointer last, in run.
    ConvertOptions convert;
};

// False with a usage error's message.
bool readOptions(const Arguments& arguments, BatchOptions* batch, std::string* error) {
    // The first problem found ends the reading, so after a false return *batch may be half filled
    // and only the message is of use.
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
    // hardware_concurrency may return 0 when the number of cores is unknown; the maximum keeps at
    // least one thread.
    batch->threads = std::max(1u, std::thread::hardware_concurrency());
    if (auto jobs = arguments.value("jobs")) {
        char* end = nullptr;
        const long n = std::strtol(jobs->c_str(), &end, 10);
        // An end still at the start means that no digits were read, and a character left at the
        // end means trailing text: "4x" stops at the x and is refused. A number too large for long
        // comes back as the largest long, which the upper limit catches.
        if (end == jobs->c_str() || *end != '\0' || n < 1 || n > 256) {
            *error = "-j takes a number of threads from 1 to 256";
            return false;
        }
        batch->threads = static_cast<unsigned>(n);
    }
    // The default stands only when the option is absent; a value that cannot be parsed is an error
    // and does not fall back to it.
    batch->budgetBytes = defaultMemoryBudget();
    if (auto budget = arguments.value("memory-budget")) {
        const auto bytes = parseMemoryBudget(*budget);
        if (!bytes) {
            *error = "--memory-budget takes a number of megabytes";
            return false;
        }
        batch->budgetBytes = *bytes;
    }
    // Both calls write their own message to error, and the || stops at the first that fails, so
    // that message is the one reported.
    if (!outputExtension(arguments.value("to"), &batch->extension, error) ||
        !convertOptionsFrom(arguments, &batch->convert, error)) {
        return false;
    }
    batch->convert.skipExisting = arguments.flag("skip-existing");
    batch->convert.preserveTimes = arguments.flag("preserve-times");
    if (arguments.flag("keep-extension")) batch->outputNames = OutputNames::keepExtension;
    // Each output is flushed and renamed off the converting thread, and each folder
    // flushed once at the end; an output with nothing to flush is finished in place.
    batch->convert.folderSync = fileutil::FolderSync::later;
    // Reads durability, so it has to stay below the call to convertOptionsFrom, which is what sets
    // up convert.
    batch->convert.leavePending = batch->convert.durability == fileutil::Durability::durable;
    return true;
}

// Decimal megabytes with one digit after the point: 2,500,000 bytes give "2.5 MB", and anything
// under 50,000 bytes shows as "0.0 MB".
std::string megabytes(std::uintmax_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

std::string plural(std::size_t count, const char* one, const char* many) {
    // Zero takes the plural form, as in "0 files".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The summary line, and the exit status: 130 when interrupted, 1 when a file or a
// folder failed (one not read, or not flushed).
int summarise(const BatchTotals& totals, std::size_t failedFolders, bool quiet) {
    // Quiet drops only this line on standard output; the interruption message below and the exit
    // status stay the same.
    if (!quiet) {
        std::string summary = totals.interrupted ? "interrupted: " : "";
        // Seven converted, two skipped and one failed out of ten read as "converted 7 of 10 files
        // in 3.2 s on 4 threads: 12.0 MB in, 30.5 MB out, 2 skipped (already there), 1 failed".
        summary += "converted " + std::to_string(totals.converted) + " of " +
                   plural(totals.jobs, "file", "files");
        char figures[128];
        // The strings behind the c_str() calls are temporaries that live until the end of this
        // statement, long enough for snprintf to copy them.
        std::snprintf(figures, sizeof figures, " in %.1f s on %s: %s in, %s out", totals.seconds,
                      plural(totals.threads, "thread", "threads").c_str(),
                      megabytes(totals.bytesIn).c_str(), megabytes(totals.bytesOut).c_str());
        summary += figures;
        // From here on a count is added only when it is not zero, so an uneventful batch gets a
        // short line.
        if (totals.skipped != 0)
            summary += ", " + std::to_string(totals.skipped) + " skipped (already there)";
        if (totals.failed() != 0) summary += ", " + std::to_string(totals.failed()) + " failed";
        // Folders are counted apart from files, since a folder that was not read has no known
        // number of pictures to add to the total.
        if (failedFolders != 0) {
            summary += ", " + plural(failedFolders, "folder", "folders") + " not read";
        }
        if (totals.unflushedFolders != 0) {
            summary += ", " + plural(totals.unflushedFolders, "folder", "folders") + " not flushed";
        }
        if (totals.interrupted)
            summary += ", " + std::to_string(totals.jobs - totals.attempted) + " not started";
        std::printf("%s\n", summary.c_str());
    }
    // Tested before the failures, so an interrupted batch returns 130 even when files failed as
    // well. 130 is the shell's convention for a program ended by Ctrl-C: 128 plus signal number 2.
    // The advice to run again is left out when every file had been started.
    if (totals.interrupted) {
        std::fprintf(stderr, "kohost batch: interrupted; %s not started%s\n",
                     plural(totals.jobs - totals.attempted, "file was", "files were").c_str(),
                     totals.jobs != totals.attempted
                         ? " (run it again with --skip-existing to finish)"
                         : "");
        return 130;
    }
    // One unflushed folder is enough for a failure status, even when every picture was converted,
    // because its renames may not outlast a crash.
    return totals.failed() != 0 || failedFolders != 0 || totals.unflushedFolders != 0 ? exitFailed
                                                                                      : exitOk;
}

// Goes from checks to lasting effects: options and plan first, then the trace check, the output
// folders, the session and at last the conversion. Bad options or a bad plan end as a usage error,
// while later setup problems end through fail.
int run(const GlobalOptions& options, const Arguments& arguments) {
    std::string error;
    BatchOptions batch;
    BatchPlan plan;
    // The order matters: planBatch takes the output folder, extension and naming rule that
    // readOptions has just filled in.
    if (!readOptions(arguments, &batch, &error) ||
        !planBatch(arguments.positional(), arguments.flag("recursive"), batch.outFolder,
                   batch.extension, batch.outputNames, &plan, &error)) {
        return usageError("batch", error);
    }
    if (!options.quiet) {
        for (const fs::path& skipped : plan.skippedFolders) {
            std::fprintf(stderr,
                         "kohost batch: note: left out the folder %s; give -r to convert the "
                         "pictures in subfolders\n",
                         terminalText(pathText(skipped)).c_str());
        }
        for (const std::string& note : plan.notes) {
            std::fprintf(stderr, "kohost batch: note: %s\n", terminalText(note).c_str());
        }
    }
    // Inputs already known to be bad from the planning. They keep the batch going even without
    // jobs: with one unreadable folder and nothing else, failedEarly is 1, so the folder is still
    // named and counted below instead of being reported as "no pictures to convert".
    const std::size_t failedEarly = plan.failedFiles.size() + plan.failedFolders.size();
    if (plan.jobs.empty() && failedEarly == 0) {
        // As a wildcard that matches nothing: a batch that converts nothing has failed.
        std::string why = "no pictures to convert";
        if (plan.leftOut.any()) why += "; left out " + plan.leftOut.text();
        // Printed even when quiet, so that the failing exit status does not come without a reason.
        std::fprintf(stderr, "kohost batch: %s\n", terminalText(why).c_str());
        return exitFailed;
    }
    // Both sides of each job are gathered, so that traceAvoids is asked about the inputs as well
    // as the outputs, and before prepareFolders gets to work on the output folder.
    std::vector<fs::path> files;
    for (const BatchJob& job : plan.jobs) {
        files.push_back(job.input);
        files.push_back(job.output);
    }
    if (!traceAvoids(files, &error)) return fail(error);
    if (!prepareFolders(batch.outFolder, plan.jobs, &error)) return fail(error);

    // Only saves through a handle read the settings store.
    auto session = Session::open(
        options.module, batch.convert.save.handlePath ? options.store : std::nullopt, &error);
    if (!session) return fail(error);
    // batch.convert keeps only a pointer to this local, so it has to stay in scope until runBatch
    // has returned.
    MemoryBudget budget(batch.budgetBytes);
    batch.convert.budget = &budget;
    noteHandleDefaults(*session, batch.convert);
    // Has to come before runBatch, which is handed the same flag and learns of an interrupt
    // through it.
    stopOnInterrupt(stopRequested);
    // The early failures are part of the total because the loop below reports each of them as a
    // file done: eight jobs, one bad folder and one bad file make ten. Without them the count
    // would run past its total.
    Progress progress(plan.jobs.size() + failedEarly, errorIsTerminal(), options.quiet);
    for (const auto* failures : {&plan.failedFolders, &plan.failedFiles}) {
        for (const PlannedFailure& failure : *failures) {
            // The size is 0 because nothing was read from these inputs.
            progress.fileDone(false, "FAILED " + pathText(failure.name) + ": " + failure.message,
                              0);
        }
    }
    BatchTotals totals = runBatch(*session, plan.jobs, batch.outFolder, batch.convert,
                                  batch.threads, progress, stopRequested);
    // The files that failed before the batch started count among its files.
    totals.jobs += plan.failedFiles.size();
    // Raised by the same amount as jobs, so that their difference still counts only files never
    // started. With 97 jobs, 3 early failures and 40 files attempted before an interrupt, the
    // totals become 100 and 43, which leaves 57 not started.
    totals.attempted += plan.failedFiles.size();
    // Failed folders are not added to the totals but passed on their own, and summarise gives them
    // their own words and lets them decide the exit status too.
    return summarise(totals, plan.failedFolders.size(), options.quiet);
}

}  // namespace

// Joins the option table, the help texts and run into one record; the functions above are local to
// this file and are reached through it.
const Command batchCommand{
    .name = "batch",
    .summary = "convert many pictures into a folder of BMP (or other) files, in parallel",
    .about = about.text,
    .options = batchOptions,
    .examples = examples.text,
    .run = run,
};

}  // namespace kohost
