// SPDX-License-Identifier: MIT
// Writing a file so that readers see the old file or the new one, never a part: the
// new contents go to a temporary file beside it, are flushed, and are renamed into
// place. Used for the reference host's property store and by kohost for every picture
// it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace fileutil {

enum class ExistingFile { replace, keep };

// Whether a write is made to last through a crash or a power cut. `durable` files have
// their contents on the disk before they get their name, so a file under the final name
// is complete even after a power cut. `unsynced` files are flushed by nobody: the system
// writes them back in its own time, which spares a slow disk a flush per file. They stay
// atomic against a writer that is killed (the old file or the new one, never a part, and
// the unfinished file removed or swept as ever), but after a crash or a power cut such a
// file may be missing, empty or cut short.
enum class Durability { durable, unsynced };

// When the rename of a durable file is made to last. With `later` the caller flushes each
// folder once (syncFolder) after its last write, so that many writes into one folder cost
// one folder flush, not one each. Unsynced files flush no folder.
enum class FolderSync { now, later };

// Why a write failed, for callers to act on by its kind; `why` words it for a message.
struct WriteFailure {
    enum class Kind {
        none,
        exists,       // ExistingFile::keep and the file is there ("it exists")
        folder,       // a folder is under the name
        notRegular,   // "it is a character device": only regular files are replaced
        interrupted,  // the process is being ended
        failed,       // the system refused a step: "writing the new file failed: ..."
    };
    Kind kind = Kind::none;
    std::string why;
};

// With ExistingFile::keep an existing file is left alone and the write fails. Only a
// regular file is replaced: anything else under the name (a device, a FIFO, a socket,
// a folder) is refused before anything is written. A replaced file's permission bits
// are kept; a new file's follow the umask.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                         ExistingFile existing, WriteFailure* failure,
                         FolderSync folderSync = FolderSync::now,
                         Durability durability = Durability::durable);

// A file written under its temporary name, still to be flushed and renamed into place:
// the writer goes on with other work while the disk takes the contents. Dropped
// unfinished, it removes its temporary.
class PendingFile {
public:
    PendingFile();
    ~PendingFile();
    PendingFile(PendingFile&&) noexcept;
    PendingFile& operator=(PendingFile&&) noexcept;

    // True from a successful startFileAtomically until finish.
    bool active() const { return state_ != nullptr; }
    // Flushes the contents of a durable file and renames the file into place; false with
    // the reason (WriteFailure::Kind::exists for a kept file that appeared meanwhile), the
    // temporary removed.
    bool finish(WriteFailure* failure);

    struct State;

private:
    friend bool startFileAtomically(const std::filesystem::path&, std::string_view, ExistingFile,
                                    PendingFile*, WriteFailure*, FolderSync, Durability);
    std::unique_ptr<State> state_;
};

// The first half of writeFileAtomically: the temporary is written and, for a durable
// file, the disk starts taking it; `pending` then finishes the write.
bool startFileAtomically(const std::filesystem::path& file, std::string_view contents,
                         ExistingFile existing, PendingFile* pending, WriteFailure* failure,
                         FolderSync folderSync = FolderSync::now,
                         Durability durability = Durability::durable);

// Makes the renames into `folder` last; false when the folder cannot be flushed.
bool syncFolder(const std::filesystem::path& folder);

// The tag that names the program in its temporaries, so that its sweeps remove its own
// files and nobody else's: letters, digits and '_', 1 to 16 of them ("tmp" until set).
// Set once, at start, before any write; false (and nothing changed) for another tag.
bool setTemporaryTag(std::string_view tag);

// The temporary name beside `file`: ".NAME.TAG-PID-N.part", or, when that would be
// longer than a file name may be, ".START~HASH.TAG-PID-N.part" with the start of NAME
// and a hash of the whole of it.
std::filesystem::path temporaryNameFor(const std::filesystem::path& file);

// True for the names writeFileAtomically gives its temporary files.
bool isTemporaryName(const std::filesystem::path& file);

// Removes the temporary files that writers killed before they could clean up left in
// `folder`; those of processes still running, and every other file, are kept.
void removeStaleTemporaries(const std::filesystem::path& folder);
// The same for the temporaries of one file alone, those beside `file` that were to
// replace it.
void removeStaleTemporariesOf(const std::filesystem::path& file);

// Removes the temporary files this process is writing now. Safe in a signal handler
// (and a console control handler on Windows), for a process about to end.
void removeTemporariesInHand();

// Creates `folder` and the folders above it that are missing, each readable by its
// owner only (mode 0700 where modes exist). False with the reason.
bool createPrivateFolders(const std::filesystem::path& folder, std::string* error);

// The whole file, refused when it is not a regular file or is larger than `limit`
// bytes; false with the reason, and `missing` set when it does not exist.
bool readWholeFile(const std::filesystem::path& file, std::string& contents, bool& missing,
                   std::string* error, std::uintmax_t limit = UINTMAX_MAX);

}  // namespace fileutil
