// SPDX-License-Identifier: MIT
// What a batch converts and where each output goes: the files named, and the pictures
// in the folders named. An input found in a folder keeps its place below that folder
// under the output folder, so a recursive batch mirrors the tree (in/a/b.png becomes
// OUT/a/b.bmp); a file named itself goes directly into OUT.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kohost {

struct BatchJob {
    std::filesystem::path input;
    std::filesystem::path output;
};

// A file or folder that fails before the batch starts, with its reason.
struct PlannedFailure {
    std::filesystem::path name;
    std::string message;  // to follow "NAME: "
};

// The files in the folders read that are not converted: those of no type kohost reads
// (by their extension), and with --keep-extension into the folder read, the outputs of
// an earlier run beside their inputs (photo.png.bmp beside photo.png).
struct LeftOut {
    std::size_t otherTypes = 0;
    std::set<std::string> otherExtensions;  // ".txt", or "no extension"
    std::size_t earlierOutputs = 0;

    void noteOtherType(const std::filesystem::path& file);
    bool any() const { return otherTypes != 0 || earlierOutputs != 0; }
    // "3 files of no type kohost reads (.pdf, .txt); 2 outputs of an earlier batch ..."
    std::string text() const;

    static constexpr std::size_t maxListed = 8;
};

struct BatchPlan {
    std::vector<BatchJob> jobs;
    std::vector<std::filesystem::path> skippedFolders;  // subfolders left out without -r, sorted
    std::vector<std::string> notes;                     // a file named twice, converted once
    std::vector<PlannedFailure> failedFiles;            // inputs that would make one output
    std::vector<PlannedFailure> failedFolders;  // folders below an INPUT that cannot be read
    LeftOut leftOut;                            // files in the folders that are not converted
};

// How an input's name becomes its output's: its extension replaced (photo.png becomes
// photo.bmp), or kept and the new one added (photo.png.bmp), so that photo.png and
// photo.jpg do not make one output.
enum class OutputNames { replaceExtension, keepExtension };

// The extension of the batch's outputs, from --to (bmp without it): the type's name as
// given, in lower case, with or without its dot. False with a message for a type kohost
// does not write.
bool outputExtension(const std::optional<std::string>& type, std::string* extension,
                     std::string* error);

// The jobs for the names on the command line: each file named, and the pictures in each
// folder named, sorted (with `recursive`, in every folder below it too). The output
// folder is never searched, so that a batch does not convert its own outputs. A file
// named twice (a.png ./a.png) is converted once, with a note; two files that would make
// one output fail alone, as does a folder below a named one that cannot be read. False
// with a message for a name that is neither a file nor a folder, or a named folder
// that cannot be read.
bool planBatch(const std::vector<std::string>& names, bool recursive,
               const std::filesystem::path& outFolder, const std::string& extension,
               OutputNames outputNames, BatchPlan* plan, std::string* error);

// Creates the output folder and every folder below it that a job writes into, and
// sweeps each of the temporaries that an earlier batch killed outright may have left.
bool prepareFolders(const std::filesystem::path& outFolder, const std::vector<BatchJob>& jobs,
                    std::string* error);

// The files were flushed before their renames; one flush of each folder written into
// (and of those above it up to the output folder, which may have new folders in them)
// makes the renames last as well.
// Returns the folders that could not be flushed, with the reason: the names of their
// new outputs may not survive a power cut.
std::vector<PlannedFailure> syncOutputFolders(const std::vector<BatchJob>& jobs,
                                              const std::filesystem::path& outFolder);

}  // namespace kohost
