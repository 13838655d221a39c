// SPDX-License-Identifier: MIT
// What a name stands for once its links are followed: a regular file, a folder, or
// something that is no file at all (a device, a FIFO, a socket). Reads and writes of
// pictures and settings take regular files only: a FIFO would wait for its other end,
// a device may never end, and a write renamed over either would replace it.
#pragma once

#include <filesystem>
#include <string>

namespace fileutil {

enum class FileKind {
    missing,  // nothing under the name (or a link to nothing)
    regular,
    folder,
    characterDevice,  // also a Windows device name ("aux.bmp") and a console
    blockDevice,
    fifo,  // a FIFO (named pipe); on Windows any pipe
    socket,
    other,  // not to be examined, or of another kind
};

// The kind of what `file` names, links followed.
FileKind fileKindOf(const std::filesystem::path& file);

// What a write may put a file in place of: nothing, or a regular file. Anything else
// is refused before anything is written.
inline bool mayWriteOver(FileKind kind) {
    return kind == FileKind::missing || kind == FileKind::regular;
}

// The kind in words, to follow "it is ": "a character device", "a FIFO (named pipe)".
std::string kindText(FileKind kind);

#ifndef _WIN32
// The kind of a file by its mode bits (stat's st_mode).
FileKind kindOfMode(unsigned mode);
#endif

}  // namespace fileutil
