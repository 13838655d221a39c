// SPDX-License-Identifier: MIT
// Files as kohost reads and writes them: whole, and written so that an interrupted
// run never leaves a half-written file under the final name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/atomic_file.h"

namespace kohost {

// The whole file; false when it cannot be read, is not a regular file (a FIFO, a
// device) or exceeds 2 GiB, the largest file a load request can carry, with the reason
// to follow "NAME: " in a message ("cannot open it: permission denied").
bool readFile(const std::filesystem::path& file, std::vector<std::uint8_t>* bytes,
              std::string* error);

class Session;

// The bytes of a file named *.dib that are no picture as they are: a clipboard DIB,
// given the file header it lacks (addFileHeader in bmp_requests.h).
void headerForDib(const Session& session, const std::filesystem::path& file,
                  std::vector<std::uint8_t>* bytes);

// How many bytes of a picture that arrives as a stream can matter, from its first bytes
// `head` (streamHeadBytes): a BMP file's headers say where its pixel data ends, as the
// module's inspect reads them (headers it refuses: as far as the classic load reads); a
// file of another type kohost reads may run to 2 GiB; bytes of no type kohost reads are
// judged by their head alone. False with the reason when the headers state a picture
// beyond the image limit, so that nothing more is read for it.
bool streamBound(const std::vector<std::uint8_t>& head, std::uint64_t* bound, std::string* error);

// Standard input is read below the session that asks the module: while one of these
// lives, streams read on its thread are bounded through its session.
class StreamBoundsBy {
public:
    explicit StreamBoundsBy(const Session& session);
    ~StreamBoundsBy();
    StreamBoundsBy(const StreamBoundsBy&) = delete;
    StreamBoundsBy& operator=(const StreamBoundsBy&) = delete;

private:
    const Session* outer_;
};

// Where a file written as `file` goes: the file its symbolic links end at, so that the
// link stays and the file it points to is replaced. False with a message that names
// `file` for a link to nothing and, on Windows, for a device name ("aux.bmp").
bool outputTarget(const std::filesystem::path& file, std::filesystem::path* target,
                  std::string* error);

// Writes a temporary file beside `file` (beside the file a link points to) and renames
// it into place. Without `replace` an existing file is left alone and reported. With
// FolderSync::later the caller flushes the folder (fileutil::syncFolder) after its
// last write; an unsynced file is flushed by nobody (fileutil::Durability).
bool writeFile(const std::filesystem::path& file, std::string_view bytes, bool replace,
               std::string* error, fileutil::FolderSync folderSync = fileutil::FolderSync::now,
               fileutil::Durability durability = fileutil::Durability::durable);
bool writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes,
               bool replace, std::string* error,
               fileutil::FolderSync folderSync = fileutil::FolderSync::now,
               fileutil::Durability durability = fileutil::Durability::durable);

// writeFile in two steps, so that the caller can do other work while the disk takes
// the contents: startFile writes the temporary, finishFile flushes and renames it.
// Their messages are writeFile's.
bool startFile(const std::filesystem::path& file, std::string_view bytes, bool replace,
               fileutil::PendingFile* pending, std::string* error,
               fileutil::FolderSync folderSync = fileutil::FolderSync::now,
               fileutil::Durability durability = fileutil::Durability::durable);
bool finishFile(const std::filesystem::path& file, fileutil::PendingFile& pending,
                std::string* error);

}  // namespace kohost
