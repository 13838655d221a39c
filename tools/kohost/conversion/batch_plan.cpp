#include "tools/kohost/conversion/batch_plan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "fileutil/atomic_file.h"
#include "fileutil/system_error.h"
#include "tools/kohost/formats/picture_type.h"
#include "tools/kohost/program/command_line.h"

namespace kohost {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

// One input and the folder it was found under; its output keeps its place below that
// folder, so a recursive batch mirrors the tree under --out.
struct Input {
    fs::path file;
    fs::path root;  // empty for a file named on the command line
};

struct Collected {
    std::vector<Input> inputs;
    std::vector<fs::path> skippedFolders;  // subfolders left out without -r
    std::vector<PlannedFailure> unreadable;
};

// The pictures in `top`, sorted; with `recursive` those of every folder below it, where
// a folder that cannot be read is noted as a failure and the rest is searched. Folders
// that are links are not entered, so that a link to a folder above cannot loop. The
// output folder is never searched, so that a batch does not convert its own outputs.
bool collectFolder(const fs::path& top, bool recursive, const fs::path& outputFolder,
                   Collected* collected, std::string* error) {
    std::vector<fs::path> found;
    std::vector<fs::path> folders{top};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::error_code failed;
        for (fs::directory_iterator it(folder, failed), end; !failed && it != end;
             it.increment(failed)) {
            const fs::directory_entry& entry = *it;
            std::error_code ignored;
            if (entry.is_directory(ignored)) {
                if (fs::equivalent(entry.path(), outputFolder, ignored)) continue;
                if (!recursive) {
                    collected->skippedFolders.push_back(entry.path());
                } else if (!entry.is_symlink(ignored)) {
                    folders.push_back(entry.path());
                }
            } else if (entry.is_regular_file(ignored) && hasReadableExtension(entry.path())) {
                found.push_back(entry.path());
            }
        }
        if (!failed) continue;
        if (folder == top) {
            *error = "cannot read " + pathText(folder) + ": " + fileutil::errorCodeText(failed);
            return false;
        }
        collected->unreadable.push_back(
            {folder, "cannot read the folder: " + fileutil::errorCodeText(failed)});
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& file : found) collected->inputs.push_back({file, top});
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
            *error = text + (text.find_first_of("*?") != std::string::npos && onWindows
                                 ? ": the wildcard matches no file"
                                 : " does not exist");
            return false;
        }
    }
    std::sort(collected->skippedFolders.begin(), collected->skippedFolders.end());
    std::sort(collected->unreadable.begin(), collected->unreadable.end(),
              [](const PlannedFailure& a, const PlannedFailure& b) { return a.name < b.name; });
    return true;
}

// OUT/<its place below its folder>/<its name><extension>. A file named itself takes its
// name as it is on disk (on Windows, whatever case was typed).
fs::path outputFor(const Input& input, const fs::path& folder, const std::string& extension,
                   OutputNames names) {
    fs::path output = folder / (input.root.empty() ? nameOnDisk(input.file)
                                                   : input.file.lexically_relative(input.root));
    if (names == OutputNames::keepExtension) {
        output += extension;
    } else {
        output.replace_extension(extension);
    }
    return output;
}

// Each input becomes its output; a file named twice is converted once, and inputs that
// would make one output fail, each named.
void planJobs(const std::vector<Input>& inputs, const fs::path& folder,
              const std::string& extension, OutputNames names, BatchPlan* plan) {
    struct Claim {
        fs::path input;
        std::size_t job;
        bool failed = false;
    };
    std::map<fs::path::string_type, Claim> claimed;
    std::vector<bool> dropped;
    std::vector<BatchJob> jobs;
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
        const auto [at, fresh] =
            claimed.emplace(sameFileKey(output), Claim{input.file, jobs.size()});
        if (fresh) {
            jobs.push_back({input.file, output});
            dropped.push_back(false);
            continue;
        }
        Claim& first = at->second;
        std::error_code ignored;
        if (fs::equivalent(input.file, first.input, ignored)) {
            plan->notes.push_back(input.file == first.input
                                      ? pathText(input.file) +
                                            " is named twice; it is converted once"
                                      : pathText(input.file) + " and " + pathText(first.input) +
                                            " are one file; it is converted once");
            continue;
        }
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
    if (!collectInputs(names, recursive, outFolder, &collected, error)) return false;
    planJobs(collected.inputs, outFolder, extension, outputNames, plan);
    plan->skippedFolders = std::move(collected.skippedFolders);
    plan->failedFolders = std::move(collected.unreadable);
    return true;
}

bool prepareFolders(const fs::path& folder, const std::vector<BatchJob>& jobs, std::string* error) {
    std::vector<fs::path> folders{folder};
    for (const BatchJob& job : jobs) folders.push_back(job.output.parent_path());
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

void syncOutputFolders(const std::vector<BatchJob>& jobs, const fs::path& root) {
    std::set<fs::path> folders{root};
    for (const BatchJob& job : jobs) {
        fs::path at = job.output.parent_path();
        while (!at.empty() && at != root && folders.insert(at).second) at = at.parent_path();
    }
    for (const fs::path& folder : folders) fileutil::syncFolder(folder);
}

}  // namespace kohost
