// SPDX-License-Identifier: MIT
#include "refhost/properties.h"

#include <algorithm>

#include <kobmp/kobmp.hpp>
#include "fileutil/atomic_file.h"
#include "fileutil/file_lock.h"
#include "fileutil/format_text.h"
#include "fileutil/text_convert.h"
#include "refhost/errors.h"
#include "refhost/property_text.h"

namespace refhost::detail {
namespace {

// A store is a few lines of settings; a larger file is not one, and is not read whole.
constexpr std::uintmax_t largestStore = std::uintmax_t{1} << 20;

std::string fileMessage(const std::filesystem::path& file, const std::string& reason) {
    return fileutil::formatText("property file '%s': %s", fileutil::pathToUtf8(file).c_str(),
                                reason.c_str());
}

// The properties in `file`; a file that does not exist yet is an empty store.
bool readStore(const std::filesystem::path& file, PropertyMap& properties, std::string* reason) {
    std::string contents;
    bool missing = false;
    // A missing file also makes this return false; `missing` tells it apart from a file that
    // cannot be read or is too large.
    if (!fileutil::readWholeFile(file, contents, missing, reason, largestStore)) {
        if (!missing) return false;
        contents.clear();
    }
    properties.clear();
    return decodeProperties(contents, properties, reason);
}

// Another process may have changed the file since it was read, so every change is made
// to the file as it is now, under its lock: read, apply, write beside it, rename.
bool changeStoreFile(const std::filesystem::path& file, std::chrono::milliseconds lockWait,
                     const std::wstring& name, const std::wstring& text, PropertyMap& changed,
                     std::string* reason) {
    // Lives until the function returns, so the lock covers the write as well as the read; without
    // that, a change made by another process in between would be lost.
    fileutil::FileLock lock;
    // Runs left to right and stops at the first failure, so the file is read only once its lock is
    // held.
    if (!fileutil::createPrivateFolders(file.parent_path(), reason) ||
        !lock.acquire(file, lockWait, reason) || !readStore(file, changed, reason)) {
        return false;
    }
    // Other entries stay as the file has them: if it holds A=1 and B=2, setting A to 3 writes A=3
    // and B=2.
    changed[name] = text;
    fileutil::WriteFailure failure;
    if (fileutil::writeFileAtomically(file, encodeProperties(changed),
                                      fileutil::ExistingFile::replace, &failure)) {
        return true;
    }
    if (reason != nullptr) *reason = failure.why;
    return false;
}

}  // namespace

bool storeProperty(HostState& state, const std::wstring& name, const std::wstring& text) {
    std::string reason;
    std::filesystem::path file;
    {
        // Held while waiting for the file lock too, so other property calls may wait as long as
        // propertyLockWait.
        const std::lock_guard lock(state.propertyMutex);
        if (!state.propertyFile) {
            state.properties[name] = text;
            return true;
        }
        // The store and its file never disagree: on failure the store stays as it was.
        PropertyMap changed;
        if (changeStoreFile(*state.propertyFile, state.propertyLockWait, name, text, changed,
                            &reason)) {
            // Takes over the whole map, so changes that other processes made to the file arrive
            // here as well.
            state.properties = std::move(changed);
            return true;
        }
        // Copied under the mutex, as the binding may change once it is released, and the error is
        // raised outside it.
        file = *state.propertyFile;
    }
    raiseError(ioError, "refhost: " + fileMessage(file, reason));
    return false;
}

std::optional<std::wstring> findProperty(HostState& state, const std::wstring& name) {
    const std::lock_guard lock(state.propertyMutex);
    const auto found = state.properties.find(name);
    if (found == state.properties.end()) return std::nullopt;
    // A copy, so it outlives later changes. The file is not read again, so another process's
    // change shows only after the next write or bind.
    return found->second;
}

bool bindPropertyFile(HostState& state, const std::filesystem::path& file, std::string* error) {
    std::string reason;
    PropertyMap read;
    // Read into a map of its own before the mutex is taken, so a failure leaves the store and its
    // earlier file as they were.
    if (!readStore(file, read, &reason)) {
        if (error != nullptr) *error = fileMessage(file, reason);
        return false;
    }
    const std::lock_guard lock(state.propertyMutex);
    // Replaces the store; properties set before the bind are not merged in.
    state.properties = std::move(read);
    state.propertyFile = file;
    return true;
}

void clearProperties(HostState& state) {
    const std::lock_guard lock(state.propertyMutex);
    state.properties.clear();
    // Ends the binding only; the file on disk keeps its contents.
    state.propertyFile.reset();
    state.propertyLockWait = defaultPropertyLockWait;
}

void setPropertyLockWait(HostState& state, std::chrono::milliseconds wait) {
    const std::lock_guard lock(state.propertyMutex);
    state.propertyLockWait = wait;
}

std::int32_t servePropertyRead(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koPropertyRead*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: property read: null record");
    }
    if (record->name == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: property read: null name");
    }
    // At least one character is needed for the terminator, and a capacity of 0 would wrap around
    // in the subtraction below.
    if (record->buffer == nullptr || record->capacity < 1) {
        return failWith(
            koerr::invalidArgument,
            fileutil::formatText("refhost: property read: no room for a text (capacity %d)",
                                 record->capacity));
    }
    const std::optional<std::wstring> text = findProperty(state, record->name);
    if (!text) {
        return failWith(koerr::noHost,
                        fileutil::formatText("refhost: property '%s' not found",
                                             fileutil::toUtf8(record->name).c_str()));
    }
    // A longer text is cut and the call still returns 1: with capacity 4, "hello" becomes "hel"
    // and a terminator.
    const std::size_t length =
        std::min(text->size(), static_cast<std::size_t>(record->capacity) - 1);
    std::copy_n(text->data(), length, record->buffer);
    record->buffer[length] = L'\0';
    return 1;
}

std::int32_t servePropertyWrite(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koPropertyWrite*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: property write: null record");
    }
    if (record->name == nullptr || record->text == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: property write: null name or text");
    }
    return storeProperty(state, record->name, record->text) ? 1 : 0;
}

}  // namespace refhost::detail
