// SPDX-License-Identifier: MIT
// What an output name is, decided once for every command that writes one: standard
// output, a folder or a file, the type it gets, whether a file may be written under it
// and the folder that file goes into.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/kohost/formats/picture_type.h"

namespace kohost {

enum class OutputKind { standardOutput, folder, file };

struct OutputName {
    std::filesystem::path path;  // as given
    OutputKind kind = OutputKind::file;
    // --to, else the name's extension; none for standard output without --to or an
    // extension kohost does not write, which `typeError` names, listing the types.
    std::optional<PictureType> type;
    std::string typeError;
    // For a file's name: whether a file may be written under it (outputTarget), and
    // why not (a link to nothing, a device, a read-only file).
    bool writable = false;
    std::string targetError;
    // The folder its file goes into, beside the file a link points to; empty for
    // standard output or when that folder does not exist.
    std::filesystem::path folder;
};

// `output` looked at once, with `to` the type given by --to.
OutputName outputNameOf(const std::filesystem::path& output, std::optional<PictureType> to);

}  // namespace kohost
