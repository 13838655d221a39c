// SPDX-License-Identifier: MIT
#include "tools/kohost/conversion/output_name.h"

#include "fileutil/links.h"
#include "tools/kohost/base/command_line.h"
#include "tools/kohost/base/standard_streams.h"
#include "tools/kohost/conversion/file_io.h"

namespace kohost {
namespace {

namespace fs = std::filesystem;

// `to` wins over whatever the name says. Without it a folder is judged by its own extension like a
// file, so a folder named `pictures` gets a typeError. A failure leaves `type` empty and does not
// stop outputNameOf.
void decideType(std::optional<PictureType> to, OutputName* output) {
    if (to) {
        output->type = to;
    } else if (output->kind == OutputKind::standardOutput) {
        output->typeError = "standard output has no extension; give its type with --to (" +
                            std::string(outputTypeNames()) + ")";
    } else if (auto byExtension = outputTypeByExtension(output->path)) {
        output->type = byExtension;
    } else {
        output->typeError = pathText(output->path) + ": unknown output type '" +
                            pathText(output->path.extension()) + "'; kohost writes " +
                            outputTypeList() + ", or give --to TYPE";
    }
}

// The folder the file goes into: beside the file a link points to, "." for a bare name.
fs::path folderOf(const fs::path& file) {
    fs::path target;
    std::string ignored;
    // The reason is dropped here; for a file's name outputTarget gives its own in `targetError`.
    if (!fileutil::followLinks(file, &target, &ignored)) return {};
    // A bare `out.bmp` has an empty parent path, which is_directory would not find, hence the ".".
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code missing;
    return fs::is_directory(folder, missing) ? folder : fs::path();
}

}  // namespace

OutputName outputNameOf(const fs::path& output, std::optional<PictureType> to) {
    OutputName name;
    name.path = output;
    std::error_code ignored;
    if (isStandardStream(output)) {
        name.kind = OutputKind::standardOutput;
    } else if (fs::is_directory(output, ignored)) {
        name.kind = OutputKind::folder;
    }
    // `kind` has to be settled by now, since decideType words its message for standard output by
    // it.
    decideType(to, &name);
    if (name.kind == OutputKind::standardOutput) return name;
    name.folder = folderOf(output);
    fs::path target;
    // For a folder `writable` stays false and `targetError` empty, as nothing was asked.
    if (name.kind == OutputKind::file)
        name.writable = outputTarget(output, &target, &name.targetError);
    return name;
}

}  // namespace kohost
