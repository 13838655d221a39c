#include "tools/kohost/conversion/batch_plan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "fileutil/atomic_file.h"
#include "tools/kohost/formats/picture_type.h"
#include "tools/kohost/program/command_line.h"

namespace kohost {

namespace fs = std::filesystem;

namespace {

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
              const std::string& extension, std::vector<BatchJob>* jobs, std::string* error) {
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
               const std::string& extension, BatchPlan* plan, std::string* error) {
    Collected collected;
    if (!collectInputs(names, recursive, outFolder, &collected, error) ||
        !planJobs(collected.inputs, outFolder, extension, &plan->jobs, error)) {
        return false;
    }
    plan->skippedFolders = std::move(collected.skippedFolders);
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
