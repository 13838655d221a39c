// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/batch_plan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "fileutil/atomic_file.h"
#include "fileutil/device_names.h"
#include "fileutil/folder_entries.h"
#include "fileutil/system_error.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/formats/picture_type.h"

namespace kohost {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Turns the names given to a batch into a list of input and output pairs, with everything that
// cannot or need not be converted noted beside it. `planBatch` has `collectInputs` gather the
// files, through `collectFolder` for each folder, into one `Collected`, and `planJobs` then names
// the outputs and finds clashes. `prepareFolders` works on the finished jobs and has to run before
// outputs are written, `syncOutputFolders` after. Paths are compared through `sameFileKey` or
// `fs::equivalent` where two spellings may mean one file.
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

// One separator in every path a batch names (a/b\\c.bmp on Windows is a\\b\\c.bmp).
fs::path preferredSeparators(fs::path path) { return path.make_preferred(); }

// Why a file with a device's name is not converted on Windows.
std::string deviceNameReason(const std::string& device) {
    return fileutil::deviceNameReason(device) +
           ", so Windows opens the device, not the file; rename it";
}

// One input and the folder it was found under; its output keeps its place below that
// folder, so a recursive batch mirrors the tree under --out.
struct Input {
    fs::path file;
    fs::path root;  // empty for a file named on the command line
};

// What the search found, before any output has a name. `planBatch` moves or copies the lists into
// the plan only when the whole search has succeeded.
struct Collected {
    std::vector<Input> inputs;
    std::vector<fs::path> skippedFolders;  // subfolders left out without -r
    std::vector<PlannedFailure> unreadable;
    std::vector<PlannedFailure> deviceNamed;  // files Windows takes for devices
    LeftOut leftOut;
};

// How the outputs are named, for telling a batch's earlier outputs from its inputs.
struct Naming {
    // With its leading dot, as `outputExtension` makes it.
    std::string extension;
    OutputNames names;
};

// With --keep-extension into the folder it reads, a batch run again finds its earlier
// outputs (photo.png.bmp beside photo.png); they are left out, not converted again.
void leaveOutEarlierOutputs(std::vector<fs::path>* found, const Naming& naming, LeftOut* leftOut) {
    const fs::path::string_type extension = pathFromText(naming.extension).native();
    std::set<fs::path::string_type> names;
    // Taken from the full list before anything is removed, so chains are recognised too: of
    // photo.png, photo.png.bmp and photo.png.bmp.bmp only photo.png stays.
    for (const fs::path& file : *found) names.insert(sameFileKey(file));
    const auto earlier = [&](const fs::path& file) {
        const fs::path::string_type& name = file.native();
        // A name no longer than the extension would leave nothing to look up.
        if (name.size() <= extension.size()) return false;
        fs::path::string_type tail = name.substr(name.size() - extension.size());
        if (sameFileKey(fs::path(tail)) != sameFileKey(fs::path(extension))) return false;
        // For ".bmp", photo.png.bmp is looked up as photo.png and left out if that is there. A
        // plain photo.bmp is looked up as photo, which is not among the pictures found, and stays.
        if (names.count(sameFileKey(fs::path(name.substr(0, name.size() - extension.size())))) ==
            0) {
            return false;
        }
        ++leftOut->earlierOutputs;
        return true;
    };
    found->erase(std::remove_if(found->begin(), found->end(), earlier), found->end());
}

// The pictures in `top`, sorted; with `recursive` those of every folder below it, where
// a folder that cannot be read is noted as a failure and the rest is searched. Folders
// that are links are not entered, so that a link to a folder above cannot loop. The
// output folder is never searched, so that a batch does not convert its own outputs.
// Folders are read with the calls that take long paths.
bool collectFolder(const fs::path& top, bool recursive, const fs::path& outputFolder,
                   const Naming& naming, Collected* collected, std::string* error) {
    std::vector<fs::path> found;
    // Folders still to be read, used as a stack, so deep trees need no recursion.
    std::vector<fs::path> folders{top};
    std::error_code ignored;
    // With an error, such as an output folder that does not exist yet, `equivalent` gives false,
    // and the search goes on as for a separate folder.
    const bool intoItself =
        naming.names == OutputNames::keepExtension &&
        fs::equivalent(fileutil::longPath(top), fileutil::longPath(outputFolder), ignored);
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::error_code failed;
        std::vector<fileutil::FolderEntry> entries;
        fileutil::readFolder(folder, &entries, &failed);
        std::vector<fs::path> pictures;
        for (const fileutil::FolderEntry& entry : entries) {
            if (entry.kind == fileutil::FolderEntry::Kind::folder) {
                // Tested before the `recursive` branch, so the output folder is not reported as
                // skipped either. When the batch writes into `top` itself, this test is off and
                // earlier outputs are told by their names instead.
                if (!intoItself && fs::equivalent(fileutil::longPath(entry.path),
                                                  fileutil::longPath(outputFolder), ignored)) {
                    continue;
                }
                // Without `recursive`, links to folders are noted as skipped like the others; with
                // it, they are passed over without a note.
                if (!recursive) {
                    collected->skippedFolders.push_back(entry.path);
                } else if (!entry.link) {
                    folders.push_back(entry.path);
                }
            } else if (entry.kind != fileutil::FolderEntry::Kind::file ||
                       fileutil::isTemporaryName(entry.path)) {
                continue;
            } else if (!hasReadableExtension(entry.path)) {
                collected->leftOut.noteOtherType(entry.path);
            } else if (const std::string device = fileutil::windowsDeviceName(entry.path);
                       onWindows && !device.empty()) {
                // A file found in a folder fails alone, while a device name given on the command
                // line stops the whole batch in `collectInputs`.
                collected->deviceNamed.push_back(
                    {entry.path, "its name " + deviceNameReason(device)});
            } else {
                pictures.push_back(entry.path);
            }
        }
        // Done folder by folder, because an output made with `--keep-extension` lies in the same
        // folder as its input.
        if (intoItself) leaveOutEarlierOutputs(&pictures, naming, &collected->leftOut);
        found.insert(found.end(), pictures.begin(), pictures.end());
        // The pictures that were listed before a failure have already been kept above.
        if (!failed) continue;
        // Only the folder the user named is worth ending the batch for; one below it is recorded,
        // and the search goes on.
        if (folder == top) {
            *error = "cannot read " + pathText(folder) + ": " + fileutil::errorCodeText(failed);
            return false;
        }
        collected->unreadable.push_back(
            {folder, "cannot read the folder: " + fileutil::errorCodeText(failed)});
    }
    // Sorting makes the order of the jobs independent of how the system lists a folder and of the
    // stack above.
    std::sort(found.begin(), found.end());
    for (const fs::path& file : found) collected->inputs.push_back({file, top});
    return true;
}

// Files named on the command line, and the pictures inside named folders.
bool collectInputs(const std::vector<std::string>& names, bool recursive,
                   const fs::path& outputFolder, const Naming& naming, Collected* collected,
                   std::string* error) {
    // Stops at the first name that cannot be used. Names keep their order from the command line;
    // only the files within one folder are sorted.
    for (const std::string& text : names) {
        const fs::path name = preferredSeparators(pathFromText(text));
        if (const std::string device = fileutil::windowsDeviceName(name);
            onWindows && !device.empty()) {
            *error = text + " " + deviceNameReason(device);
            return false;
        }
        std::error_code failed;
        // This follows links, so a link to a folder is searched when it is named directly, though
        // links met inside a folder are not entered.
        if (fs::is_directory(name, failed)) {
            if (!collectFolder(name, recursive, outputFolder, naming, collected, error)) {
                return false;
            }
        } else if (fs::is_regular_file(name, failed)) {
            // No check of the extension here: a file that was named itself is taken whatever it is
            // called. The empty root makes `outputFor` use just its name.
            collected->inputs.push_back({name, {}});
        } else if (fs::exists(name, failed)) {
            *error = text + " is neither a file nor a folder";
            return false;
        } else {
            *error = text + (text.find_first_of("*?") != std::string::npos && onWindows
                                 ? ": the wildcard matches no file"
                                 : " does not exist");
            return false;
        }
    }
    std::sort(collected->skippedFolders.begin(), collected->skippedFolders.end());
    const auto byName = [](const PlannedFailure& a, const PlannedFailure& b) {
        return a.name < b.name;
    };
    std::sort(collected->unreadable.begin(), collected->unreadable.end(), byName);
    std::sort(collected->deviceNamed.begin(), collected->deviceNamed.end(), byName);
    return true;
}

// OUT/<its place below its folder>/<its name><extension>. A file named itself takes its
// name as it is on disk (on Windows, whatever case was typed).
fs::path outputFor(const Input& input, const fs::path& folder, const std::string& extension,
                   OutputNames names) {
    // With the root pics and the folder out, pics/a/b.png becomes out/a/b.png here, and then
    // out/a/b.bmp or, with the extension kept, out/a/b.png.bmp.
    fs::path output = folder / (input.root.empty() ? nameOnDisk(input.file)
                                                   : input.file.lexically_relative(input.root));
    if (names == OutputNames::keepExtension) {
        output += extension;
    } else {
        // Only the last extension is replaced, so a.png and a.jpg both become a.bmp, the clash
        // that `planJobs` looks for.
        output.replace_extension(extension);
    }
    return output;
}

// Each input becomes its output; a file named twice is converted once, and inputs that
// would make one output fail, each named.
void planJobs(const std::vector<Input>& inputs, const fs::path& folder,
              const std::string& extension, OutputNames names, BatchPlan* plan) {
    // The first input that wanted an output, the index of its job, and whether that input has
    // already been reported as failed.
    struct Claim {
        fs::path input;
        std::size_t job;
        bool failed = false;
    };
    std::map<fs::path::string_type, Claim> claimed;
    // Runs parallel to `jobs`. Jobs are marked instead of erased, because the indexes stored in
    // the claims must stay valid until the loop ends.
    std::vector<bool> dropped;
    std::vector<BatchJob> jobs;
    // Records a failure for `input` alone, so both sides of a clash need a call of their own.
    const auto clash = [&](const fs::path& input, const fs::path& other, const fs::path& output) {
        std::string message =
            "it and " + pathText(other) + " would both become " + pathText(output) + "; ";
        if (names == OutputNames::keepExtension) {
            message += "convert them in separate batches";
        } else {
            message += "give --keep-extension to name the outputs " + pathText(nameOnDisk(input)) +
                       extension + " and " + pathText(nameOnDisk(other)) + extension;
        }
        plan->failedFiles.push_back({input, message});
    };
    for (const Input& input : inputs) {
        const fs::path output = outputFor(input, folder, extension, names);
        // `jobs.size()` is the index the job gets if it is added just below. When the key is
        // taken, `emplace` changes nothing and `at` points to the earlier claim.
        const auto [at, fresh] =
            claimed.emplace(sameFileKey(output), Claim{input.file, jobs.size()});
        if (fresh) {
            jobs.push_back({input.file, output});
            dropped.push_back(false);
            continue;
        }
        Claim& first = at->second;
        std::error_code ignored;
        // Reached only when the outputs coincide, as when a folder and a picture directly in it
        // are both named. The same file under two different outputs is converted for each.
        if (fs::equivalent(input.file, first.input, ignored)) {
            plan->notes.push_back(input.file == first.input
                                      ? pathText(input.file) +
                                            " is named twice; it is converted once"
                                      : pathText(input.file) + " and " + pathText(first.input) +
                                            " are one file; it is converted once");
            continue;
        }
        // With a.png, a.jpg and a.gif, the second input fails both itself and a.png; the third
        // adds only its own failure, which again names a.png.
        if (!first.failed) {
            clash(first.input, input.file, output);
            dropped[first.job] = true;
            first.failed = true;
        }
        clash(input.file, first.input, output);
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!dropped[i]) plan->jobs.push_back(std::move(jobs[i]));
    }
}

}  // namespace

void LeftOut::noteOtherType(const fs::path& file) {
    ++otherTypes;
    // Lower-cased so that .TXT and .txt are listed once, while `otherTypes` still counts both
    // files. The lambda takes `unsigned char` because `tolower` is undefined for negative values.
    std::string extension = pathText(file.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    otherExtensions.insert(extension.empty() ? "no extension" : extension);
}

// Empty when nothing was left out. Two files, .txt and .md, give "2 files of no type kohost reads
// (.md, .txt)".
std::string LeftOut::text() const {
    std::string parts;
    if (otherTypes != 0) {
        std::string extensions;
        std::size_t listed = 0;
        for (const std::string& each : otherExtensions) {
            // Counts before adding, so exactly `maxListed` extensions are written, and the dots
            // appear only if there is at least one more.
            if (listed++ == maxListed) {
                extensions += ", ...";
                break;
            }
            extensions += (extensions.empty() ? "" : ", ") + each;
        }
        parts = std::to_string(otherTypes) + (otherTypes == 1 ? " file" : " files") +
                " of no type kohost reads (" + extensions + ")";
    }
    if (earlierOutputs != 0) {
        parts += (parts.empty() ? "" : "; ") + std::to_string(earlierOutputs) +
                 (earlierOutputs == 1 ? " output" : " outputs") +
                 " of an earlier batch beside its input";
    }
    return parts;
}

// Without a type the result is ".bmp"; ".PNG" and "png" both give ".png". `extension` is left
// alone when the type is unknown.
bool outputExtension(const std::optional<std::string>& type, std::string* extension,
                     std::string* error) {
    std::string name = type.value_or("bmp");
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The type may be given as an extension, ".png", as outputTypeByName takes it.
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    if (!outputTypeByName(name)) {
        *error = "--to " + name + ": unknown type; use one of " + outputTypeNames();
        return false;
    }
    *extension = "." + name;
    return true;
}

bool planBatch(const std::vector<std::string>& names, bool recursive, const fs::path& outFolder,
               const std::string& extension, OutputNames outputNames, BatchPlan* plan,
               std::string* error) {
    Collected collected;
    const fs::path folder = preferredSeparators(outFolder);
    // Nothing has been written to `plan` when this fails, so the caller's plan is unchanged on
    // false.
    if (!collectInputs(names, recursive, folder, Naming{extension, outputNames}, &collected,
                       error)) {
        return false;
    }
    planJobs(collected.inputs, folder, extension, outputNames, plan);
    // Put in front of the clashes that `planJobs` has already added.
    plan->failedFiles.insert(plan->failedFiles.begin(), collected.deviceNamed.begin(),
                             collected.deviceNamed.end());
    plan->skippedFolders = std::move(collected.skippedFolders);
    plan->failedFolders = std::move(collected.unreadable);
    plan->leftOut = std::move(collected.leftOut);
    return true;
}

bool prepareFolders(const fs::path& folder, const std::vector<BatchJob>& jobs, std::string* error) {
    // The output folder itself is included, so it is made even when there are no jobs.
    std::vector<fs::path> folders{folder};
    for (const BatchJob& job : jobs) folders.push_back(job.output.parent_path());
    // Many outputs share a folder; after this each one is created and cleared of stale temporaries
    // once.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path& each : folders) {
        std::error_code failed;
        // A folder that already exists is no error here.
        fs::create_directories(each, failed);
        if (failed) {
            *error = "cannot create the folder " + pathText(each) + ": " + failed.message();
            return false;
        }
        fileutil::removeStaleTemporaries(each);
    }
    return true;
}

std::vector<PlannedFailure> syncOutputFolders(const std::vector<BatchJob>& jobs,
                                              const fs::path& root) {
    // Starts with `root`, so it is flushed even without jobs. From each output the loop below
    // climbs towards it, since a new subfolder's name is kept in its parent: out/a/b/x.bmp adds
    // out/a/b and out/a. A folder already in the set ends the climb, because those above it were
    // added with it.
    std::set<fs::path> folders{root};
    for (const BatchJob& job : jobs) {
        fs::path at = job.output.parent_path();
        while (!at.empty() && at != root && folders.insert(at).second) at = at.parent_path();
    }
    std::vector<PlannedFailure> unflushed;
    for (const fs::path& folder : folders) {
        // A failure is collected and the remaining folders are still flushed.
        if (!fileutil::syncFolder(folder)) {
            unflushed.push_back(
                {folder, "cannot flush the folder: " + fileutil::lastSystemErrorText() +
                             "; the names of its new outputs may not survive a "
                             "power cut"});
        }
    }
    return unflushed;
}

}  // namespace kohost
