// SPDX-License-Identifier: MIT
#include "fileutil/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fileutil/file_kind.h"
#include "fileutil/folder_entries.h"
#include "fileutil/format_text.h"
#include "fileutil/process.h"
#include "fileutil/system_error.h"

namespace fileutil {
namespace {

namespace fs = std::filesystem;
using Native = fs::path::string_type;
using NativeChar = fs::path::value_type;

std::atomic<unsigned> temporaryCounter{0};

bool failed(WriteFailure* failure, WriteFailure::Kind kind, std::string why) {
    if (failure != nullptr) *failure = {kind, std::move(why)};
    return false;
}

// The longest file name (bytes on Linux file systems, UTF-16 units on Windows).
constexpr std::size_t longestName = 255;

// Temporary files being written now, for removeTemporariesInHand. A slot's state is 0
// when free, 1 while its name is filled in, and an even generation number once it holds
// a name; a signal handler copies the name and uses it only when the generation did not
// change meanwhile, so it never acts on a half-written or reused name. `created` is set
// once the writer has made the file (or failed to), and `ending` once the process is
// being ended: a writer that sees it makes no file, and the handler waits for any writer
// that had not seen it to make its file, so that no file is made after its removal.
constexpr std::size_t heldSlotCount = 256;
constexpr std::size_t heldNameChars = 4096;
struct HeldSlot {
    std::atomic<unsigned> state{0};
    std::atomic<bool> created{false};
    NativeChar name[heldNameChars];
};
static_assert(std::atomic<unsigned>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
HeldSlot heldSlots[heldSlotCount];
std::atomic<unsigned> heldGeneration{2};
std::atomic<bool> ending{false};

// Holds a temporary name in a slot for as long as the file may exist.
class HeldTemporary {
public:
    explicit HeldTemporary(const fs::path& temporary) {
        const Native& name = temporary.native();
        if (name.size() >= heldNameChars) return;  // such a file is only left to the sweep
        for (std::size_t i = 0; i < heldSlotCount; ++i) {
            unsigned expected = 0;
            if (!heldSlots[i].state.compare_exchange_strong(expected, 1)) continue;
            std::copy(name.begin(), name.end(), heldSlots[i].name);
            heldSlots[i].name[name.size()] = 0;
            heldSlots[i].created.store(false);
            heldSlots[i].state.store(heldGeneration.fetch_add(2));
            slot_ = static_cast<long>(i);
            return;
        }
    }
    ~HeldTemporary() {
        if (slot_ >= 0) heldSlots[slot_].state.store(0);
    }
    HeldTemporary(const HeldTemporary&) = delete;
    HeldTemporary& operator=(const HeldTemporary&) = delete;

    // False once the process is being ended: the file must then not be made.
    bool mayCreate() const { return !ending.load(); }
    // The writer has made its file, or failed to.
    void madeFile() const {
        if (slot_ >= 0) heldSlots[slot_].created.store(true);
    }

private:
    long slot_ = -1;
};

#ifdef _WIN32
// Errors that another process's open or rename of the same name causes for a moment.
bool isTransient(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION;
}

std::string lastErrorText(const char* step) {
    return formatText("%s failed: %s", step, lastSystemErrorText().c_str());
}

using FileHandle = HANDLE;
const FileHandle noFile = INVALID_HANDLE_VALUE;

// The contents under the temporary name, the file left open for its flush.
bool writeTemporary(const fs::path& temporary, const fs::path&, std::string_view contents,
                    ExistingFile, Durability, const HeldTemporary& held, FileHandle* opened,
                    std::string* error) {
    // Shared for deletion, so that an interrupted process can remove the file it writes.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    held.madeFile();
    if (file == INVALID_HANDLE_VALUE) {
        *error = lastErrorText("creating the new file");
        return false;
    }
    bool ok = true;
    while (ok && !contents.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size(), 1u << 30));
        DWORD written = 0;
        ok = WriteFile(file, contents.data(), chunk, &written, nullptr) && written != 0;
        if (ok) contents.remove_prefix(written);
    }
    if (!ok) {
        *error = lastErrorText("writing the new file");
        CloseHandle(file);
        return false;
    }
    *opened = file;
    return true;
}

bool flushAndClose(FileHandle file, Durability durability, std::string* error,
                   bool closing = true) {
    bool ok = true;
    if (durability == Durability::durable && !FlushFileBuffers(file)) {
        *error = lastErrorText("flushing the new file");
        ok = false;
    }
    if (!closing) return ok;
    CloseHandle(file);
    return ok;
}

void closeFile(FileHandle file) { CloseHandle(file); }

// Every file gets a temporary name on Windows.
bool writeUnnamed(const fs::path&, std::string_view, Durability, FileHandle*) { return false; }
bool linkUnnamed(FileHandle, const fs::path&, WriteFailure*) { return false; }

bool moveIntoPlace(const fs::path& temporary, const fs::path& file, ExistingFile existing,
                   FolderSync, Durability durability, WriteFailure* failure) {
    const DWORD replace = existing == ExistingFile::replace ? MOVEFILE_REPLACE_EXISTING : 0;
    const DWORD through = durability == Durability::durable ? MOVEFILE_WRITE_THROUGH : 0;
    // A reader that has the old file open makes the rename fail for a moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (MoveFileExW(temporary.c_str(), file.c_str(), replace | through)) {
            return true;
        }
        if (!isTransient(GetLastError())) break;
        Sleep(10);
    }
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return failed(failure, WriteFailure::Kind::exists, "it exists");
    }
    return failed(failure, WriteFailure::Kind::failed,
                  lastErrorText("renaming the new file into place"));
}

// A file opened for reading that a writer may still rename over (shared for deletion).
// Another process replacing the file makes the name unavailable for a moment, so a
// refused open is tried again for a little while.
class OpenedForReading {
public:
    explicit OpenedForReading(const fs::path& file) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            file_ = CreateFileW(file.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE || !isTransient(GetLastError())) return;
            Sleep(10);
        }
    }
    ~OpenedForReading() {
        if (ok()) CloseHandle(file_);
    }
    OpenedForReading(const OpenedForReading&) = delete;
    OpenedForReading& operator=(const OpenedForReading&) = delete;
    bool ok() const { return file_ != INVALID_HANDLE_VALUE; }
    // Bytes read, 0 at the end, -1 on failure.
    long read(char* buffer, unsigned long size) {
        DWORD got = 0;
        return ReadFile(file_, buffer, size, &got, nullptr) ? static_cast<long>(got) : -1;
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

void removeNow(const NativeChar* name) { DeleteFileW(name); }
#else
std::string errnoText(const char* step) {
    return formatText("%s failed: %s", step, lastSystemErrorText().c_str());
}

bool writeAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = write(descriptor, contents.data(), contents.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

using FileHandle = int;
constexpr FileHandle noFile = -1;

// The disk starts taking a durable file's contents now, so that its flush later waits
// less. An unsynced file is left to the system's writeback.
void startWriteback(int descriptor, Durability durability) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (durability == Durability::durable) sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)descriptor;
    (void)durability;
#endif
}

// The contents under the temporary name, the file left open for its flush.
bool writeTemporary(const fs::path& temporary, const fs::path& file, std::string_view contents,
                    ExistingFile existing, Durability durability, const HeldTemporary& held,
                    FileHandle* opened, std::string* error) {
    // 0666 so that a new file follows the umask, as files that other tools make do.
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    held.madeFile();
    if (descriptor < 0) {
        *error = errnoText("creating the new file");
        return false;
    }
    // A replaced file keeps its permissions, so that a private file stays private.
    struct stat former {};
    if (existing == ExistingFile::replace && stat(file.c_str(), &former) == 0 &&
        S_ISREG(former.st_mode)) {
        fchmod(descriptor, former.st_mode & 07777);
    }
    if (!writeAll(descriptor, contents)) {
        *error = errnoText("writing the new file");
        close(descriptor);
        return false;
    }
    startWriteback(descriptor, durability);
    *opened = descriptor;
    return true;
}

bool flushAndClose(FileHandle descriptor, Durability durability, std::string* error,
                   bool closing = true) {
    bool ok = true;
    if (durability == Durability::durable && fdatasync(descriptor) != 0) {
        *error = errnoText("flushing the new file");
        ok = false;
    }
    if (!closing) return ok;
    if (close(descriptor) != 0 && ok) {
        *error = errnoText("closing the new file");
        ok = false;
    }
    return ok;
}

void closeFile(FileHandle descriptor) { close(descriptor); }

// A new file without a name in the folder of `file`, holding `contents`; false when the
// file system makes no such files (the caller then uses a temporary name). It gets its
// name only by its link into place, so that the folder changes once for it, and a
// process killed before that leaves nothing behind.
bool writeUnnamed(const fs::path& file, std::string_view contents, Durability durability,
                  FileHandle* opened) {
#ifdef O_TMPFILE
    // The link goes through the descriptor's name under /proc.
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    if (!linkable) return false;
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    // 0666 so that the file follows the umask, as files that other tools make do.
    const int descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    if (!writeAll(descriptor, contents)) {
        close(descriptor);
        return false;
    }
    startWriteback(descriptor, durability);
    *opened = descriptor;
    return true;
#else
    (void)file;
    (void)contents;
    (void)durability;
    (void)opened;
    return false;
#endif
}

// Names the file that writeUnnamed made; an existing name is left alone ("it exists").
bool linkUnnamed(FileHandle descriptor, const fs::path& file, WriteFailure* failure) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", descriptor);
    if (linkat(AT_FDCWD, name, AT_FDCWD, file.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return failed(failure, WriteFailure::Kind::exists, "it exists");
    return failed(failure, WriteFailure::Kind::failed, errnoText("moving the new file into place"));
}

bool moveIntoPlace(const fs::path& temporary, const fs::path& file, ExistingFile existing,
                   FolderSync folderSync, Durability durability, WriteFailure* failure) {
    if (existing == ExistingFile::replace) {
        if (std::rename(temporary.c_str(), file.c_str()) != 0) {
            return failed(failure, WriteFailure::Kind::failed,
                          errnoText("renaming the new file over the old"));
        }
    } else {
        // A hard link fails when the name exists, so an existing file is never replaced.
        if (link(temporary.c_str(), file.c_str()) != 0) {
            if (errno == EEXIST) return failed(failure, WriteFailure::Kind::exists, "it exists");
            return failed(failure, WriteFailure::Kind::failed,
                          errnoText("moving the new file into place"));
        }
        unlink(temporary.c_str());
    }
    if (durability == Durability::durable && folderSync == FolderSync::now)
        syncFolder(file.parent_path());
    return true;
}

// A file opened for reading, as the Windows one above.
class OpenedForReading {
public:
    explicit OpenedForReading(const fs::path& file)
        : descriptor_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenedForReading() {
        if (ok()) close(descriptor_);
    }
    OpenedForReading(const OpenedForReading&) = delete;
    OpenedForReading& operator=(const OpenedForReading&) = delete;
    bool ok() const { return descriptor_ >= 0; }
    long read(char* buffer, unsigned long size) {
        for (;;) {
            const ssize_t got = ::read(descriptor_, buffer, size);
            if (got >= 0 || errno != EINTR) return static_cast<long>(got);
        }
    }

private:
    int descriptor_;
};

void removeNow(const NativeChar* name) { unlink(name); }
#endif

constexpr char temporarySuffix[] = ".part";

// ".TAG-": written once, by setTemporaryTag, before the program's first write.
std::string& ownerTagStorage() {
    static std::string tag = ".tmp-";
    return tag;
}
const std::string& ownerTag() { return ownerTagStorage(); }

Native nativeOf(const std::string& ascii) { return Native(ascii.begin(), ascii.end()); }

// A short stable digest of a name: 64-bit FNV-1a over its code units.
std::string hashOf(const Native& name) {
    std::uint64_t hash = 14695981039346656037ull;
    for (NativeChar c : name) {
        hash ^= static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<NativeChar>>(c));
        hash *= 1099511628211ull;
    }
    return formatText("%016llx", static_cast<unsigned long long>(hash));
}

// The first `units` code units of `name`, not ending inside a character.
Native startOf(const Native& name, std::size_t units) {
    std::size_t end = std::min(units, name.size());
    const auto unit = [&](std::size_t i) {
        return static_cast<unsigned>(static_cast<std::make_unsigned_t<NativeChar>>(name[i]));
    };
    if constexpr (sizeof(NativeChar) == 1) {
        while (end > 0 && end < name.size() && (unit(end) & 0xC0) == 0x80) --end;
    } else {
        if (end > 0 && end < name.size() && unit(end - 1) >= 0xD800 && unit(end - 1) <= 0xDBFF)
            --end;
    }
    return name.substr(0, end);
}

// The writer of a temporary file, from the tail ".TAG-PID-N.part"; 0 when the name
// is not one.
unsigned long temporaryOwner(const Native& name) {
    const std::size_t suffix = sizeof temporarySuffix - 1;
    const std::size_t tag = ownerTag().size();
    if (name.size() < 1 + 1 + tag + 3 + suffix || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, nativeOf(temporarySuffix)) != 0) {
        return 0;
    }
    // Back from the suffix: the serial's digits, '-', the process's digits, the tag.
    std::size_t at = name.size() - suffix;
    const auto digitsBack = [&](unsigned long* value) {
        std::size_t start = at;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        if (start == at || at - start > 10) return false;
        if (value != nullptr) {
            *value = 0;
            for (std::size_t i = start; i < at; ++i) *value = *value * 10 + (name[i] - '0');
        }
        at = start;
        return true;
    };
    unsigned long owner = 0;
    if (!digitsBack(nullptr) || at == 0 || name[--at] != '-' || !digitsBack(&owner)) return 0;
    if (at < 1 + tag || name.compare(at - tag, tag, nativeOf(ownerTag())) != 0) return 0;
    return owner;
}

}  // namespace

bool setTemporaryTag(std::string_view tag) {
    const bool plain =
        !tag.empty() && tag.size() <= 16 && std::all_of(tag.begin(), tag.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_';
        });
    if (plain) ownerTagStorage() = std::string(".").append(tag).append("-");
    return plain;
}

fs::path temporaryNameFor(const fs::path& file) {
    const Native tail = nativeOf(formatText("%s%lu-%u%s", ownerTag().c_str(), currentProcessId(),
                                            temporaryCounter.fetch_add(1), temporarySuffix));
    const Native name = file.filename().native();
    const Native dot = nativeOf(".");
    if (1 + name.size() + tail.size() <= longestName)
        return file.parent_path() / (dot + name + tail);
    const Native hash = nativeOf(std::string("~").append(hashOf(name)));
    const std::size_t room = longestName - 1 - hash.size() - tail.size();
    return file.parent_path() / (dot + startOf(name, room) + hash + tail);
}

struct PendingFile::State {
    fs::path file;
    fs::path temporary;
    ExistingFile existing = ExistingFile::replace;
    FolderSync folderSync = FolderSync::now;
    Durability durability = Durability::durable;
    FileHandle handle = noFile;
    // Released last, once the temporary is renamed or removed.
    std::unique_ptr<HeldTemporary> held;

    ~State() {
        if (handle != noFile) closeFile(handle);
        std::error_code ignored;
        if (!temporary.empty()) fs::remove(temporary, ignored);
    }
};

PendingFile::PendingFile() = default;
PendingFile::~PendingFile() = default;
PendingFile::PendingFile(PendingFile&&) noexcept = default;
PendingFile& PendingFile::operator=(PendingFile&&) noexcept = default;

bool PendingFile::finish(WriteFailure* failure) {
    using Kind = WriteFailure::Kind;
    if (state_ == nullptr) return failed(failure, Kind::failed, "nothing to finish");
    const std::unique_ptr<State> state = std::move(state_);
    std::string reason;
    if (state->temporary.empty()) {
        // Made without a name: flushed, then named, then closed (by the state's end).
        if (!flushAndClose(state->handle, state->durability, &reason, /*close=*/false)) {
            return failed(failure, Kind::failed, reason);
        }
        if (!linkUnnamed(state->handle, state->file, failure)) return false;
        if (state->durability == Durability::durable && state->folderSync == FolderSync::now) {
            syncFolder(state->file.parent_path());
        }
        return true;
    }
    const FileHandle handle = state->handle;
    state->handle = noFile;
    // On failure the state's end removes the temporary.
    if (!flushAndClose(handle, state->durability, &reason)) {
        return failed(failure, Kind::failed, reason);
    }
    if (!moveIntoPlace(state->temporary, state->file, state->existing, state->folderSync,
                       state->durability, failure)) {
        return false;
    }
    state->temporary.clear();
    return true;
}

bool startFileAtomically(const fs::path& file, std::string_view contents, ExistingFile existing,
                         PendingFile* pending, WriteFailure* failure, FolderSync folderSync,
                         Durability durability) {
    using Kind = WriteFailure::Kind;
    // Only a regular file is replaced: a rename over a device, a FIFO or a socket would
    // put a file in its place, and a folder cannot be replaced by one.
    const FileKind kind = fileKindOf(file);
    if (kind == FileKind::folder) return failed(failure, Kind::folder, "it is a folder");
    if (!mayWriteOver(kind)) return failed(failure, Kind::notRegular, "it is " + kindText(kind));
    if (kind == FileKind::regular && existing == ExistingFile::keep) {
        return failed(failure, Kind::exists, "it exists");
    }
    auto state = std::make_unique<PendingFile::State>();
    state->file = file;
    state->existing = existing;
    state->folderSync = folderSync;
    state->durability = durability;
    if (existing == ExistingFile::keep &&
        writeUnnamed(file, contents, durability, &state->handle)) {
        *pending = PendingFile();
        pending->state_ = std::move(state);
        return true;
    }
    // Beside the file, so that the rename stays within one file system.
    const fs::path temporary = temporaryNameFor(file);
    state->held = std::make_unique<HeldTemporary>(temporary);
    if (!state->held->mayCreate()) return failed(failure, Kind::interrupted, "interrupted");
    state->temporary = temporary;
    std::string reason;
    if (!writeTemporary(temporary, file, contents, existing, durability, *state->held,
                        &state->handle, &reason)) {
        state->handle = noFile;
        return failed(failure, Kind::failed, reason);  // the state's end removes the temporary
    }
    *pending = PendingFile();
    pending->state_ = std::move(state);
    return true;
}

bool writeFileAtomically(const fs::path& file, std::string_view contents, ExistingFile existing,
                         WriteFailure* failure, FolderSync folderSync, Durability durability) {
    PendingFile pending;
    return startFileAtomically(file, contents, existing, &pending, failure, folderSync,
                               durability) &&
           pending.finish(failure);
}

bool syncFolder(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;  // renames are written through (MOVEFILE_WRITE_THROUGH)
    return true;
#else
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    const int directory = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return false;
    const bool ok = fsync(directory) == 0;
    close(directory);
    return ok;
#endif
}

bool isTemporaryName(const fs::path& file) { return temporaryOwner(file.filename().native()) != 0; }

namespace {

// Removes the temporaries in `folder` whose writers are gone and that `wanted` takes.
template <typename Wanted>
void removeStale(const fs::path& folder, Wanted wanted) {
    std::error_code failed;
    std::vector<FolderEntry> entries;
    readFolder(folder, &entries, &failed);
    for (const FolderEntry& entry : entries) {
        const Native name = entry.path.filename().native();
        const unsigned long owner = temporaryOwner(name);
        if (owner != 0 && wanted(name) && !processRuns(owner)) {
            fs::remove(longPath(entry.path), failed);
        }
    }
}

}  // namespace

void removeStaleTemporaries(const fs::path& folder) {
    removeStale(folder, [](const Native&) { return true; });
}

void removeStaleTemporariesOf(const fs::path& file) {
    // Either form temporaryNameFor gives: the whole name, or its start and its hash.
    const Native name = file.filename().native();
    const Native whole = nativeOf(".") + name + nativeOf(ownerTag());
    const Native hashed = nativeOf(std::string("~").append(hashOf(name)).append(ownerTag()));
    removeStale(file.parent_path().empty() ? fs::path(".") : file.parent_path(),
                [&](const Native& candidate) {
                    return candidate.compare(0, whole.size(), whole) == 0 ||
                           candidate.find(hashed) != Native::npos;
                });
}

void removeTemporariesInHand() {
    ending.store(true);
    NativeChar name[heldNameChars];
    for (HeldSlot& slot : heldSlots) {
        const unsigned before = slot.state.load();
        if (before < 2) continue;
        std::size_t i = 0;
        for (; i + 1 < heldNameChars && slot.name[i] != 0; ++i) name[i] = slot.name[i];
        name[i] = 0;
        // A writer between its look at `ending` and its file takes moments; the bound
        // keeps this from waiting on a writer that this very handler interrupted.
        for (long spin = 0; spin < 50000000 && !slot.created.load() && slot.state.load() == before;
             ++spin) {}
        if (slot.state.load() == before) removeNow(name);
    }
}

bool createPrivateFolders(const fs::path& folder, std::string* error) {
    std::error_code failed;
    if (folder.empty() || fs::is_directory(folder, failed)) return true;
#ifdef _WIN32
    fs::create_directories(folder, failed);
    if (failed && error != nullptr) *error = "cannot create the folder: " + failed.message();
    return !failed;
#else
    fs::path built;
    for (const fs::path& part : folder) {
        built /= part;
        if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error != nullptr)
                *error = errnoText(("creating the folder " + built.string()).c_str());
            return false;
        }
    }
    return true;
#endif
}

bool readWholeFile(const fs::path& file, std::string& contents, bool& missing, std::string* error,
                   std::uintmax_t limit) {
    std::error_code failed;
    const fs::file_status status = fs::status(file, failed);
    missing = status.type() == fs::file_type::not_found;
    const auto refuse = [&](const std::string& reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    if (missing) return refuse("no such file");
    if (failed) return refuse("cannot be examined: " + failed.message());
    if (status.type() == fs::file_type::directory) return refuse("is a folder, not a file");
    if (status.type() != fs::file_type::regular) return refuse("is not a regular file");
    // The size is taken from the file opened, not the name: a writer may rename a new
    // file over the name at any moment.
    OpenedForReading opened(file);
    if (!opened.ok()) return refuse("cannot be opened");
    contents.clear();
    char chunk[16384];
    for (;;) {
        const long got = opened.read(chunk, sizeof chunk);
        if (got < 0) return refuse("cannot be read");
        if (got == 0) break;
        contents.append(chunk, static_cast<std::size_t>(got));
        if (contents.size() > limit) {
            return refuse(formatText("is larger than %ju bytes, more than it may be", limit));
        }
    }
    return true;
}

}  // namespace fileutil
