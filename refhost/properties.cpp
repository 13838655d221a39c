#include "refhost/properties.h"

#include <algorithm>

#include "host/host_records.h"
#include "refhost/atomic_file.h"
#include "refhost/errors.h"
#include "refhost/format_text.h"
#include "refhost/property_text.h"
#include "refhost/text_convert.h"

namespace refhost::detail {
namespace {

// Under the property mutex.
bool saveBoundFile(const HostState& state, std::string* error) {
    if (!state.propertyFile) return true;
    return writeFileAtomically(*state.propertyFile, encodeProperties(state.properties),
                               ExistingFile::replace, error);
}

}  // namespace

bool storeProperty(HostState& state, const std::wstring& name, const std::wstring& text) {
    std::string reason;
    std::filesystem::path file;
    {
        const std::lock_guard lock(state.propertyMutex);
        const auto found = state.properties.find(name);
        const std::optional<std::wstring> former =
            found != state.properties.end() ? std::optional(found->second) : std::nullopt;
        state.properties[name] = text;
        if (saveBoundFile(state, &reason)) return true;
        // The store and its file never disagree.
        if (former) {
            state.properties[name] = *former;
        } else {
            state.properties.erase(name);
        }
        file = *state.propertyFile;
    }
    raiseError(ioError, formatText("refhost: property file '%s': %s", pathToUtf8(file).c_str(),
                                   reason.c_str()));
    return false;
}

std::optional<std::wstring> findProperty(HostState& state, const std::wstring& name) {
    const std::lock_guard lock(state.propertyMutex);
    const auto found = state.properties.find(name);
    if (found == state.properties.end()) return std::nullopt;
    return found->second;
}

bool bindPropertyFile(HostState& state, const std::filesystem::path& file, std::string* error) {
    std::string contents;
    bool missing = false;
    std::string reason;
    PropertyMap read;
    // A file that does not exist yet is an empty store; the first write makes it.
    if (!readWholeFile(file, contents, missing, &reason) && !missing) {
        if (error != nullptr) {
            *error = formatText("property file '%s': %s", pathToUtf8(file).c_str(), reason.c_str());
        }
        return false;
    }
    if (!decodeProperties(contents, read, &reason)) {
        if (error != nullptr) {
            *error = formatText("property file '%s': %s", pathToUtf8(file).c_str(), reason.c_str());
        }
        return false;
    }
    const std::lock_guard lock(state.propertyMutex);
    state.properties = std::move(read);
    state.propertyFile = file;
    return true;
}

void clearProperties(HostState& state) {
    const std::lock_guard lock(state.propertyMutex);
    state.properties.clear();
    state.propertyFile.reset();
}

std::int32_t servePropertyRead(HostState& state, void* parameter, std::string&) {
    auto* record = static_cast<koPropertyRead*>(parameter);
    if (record == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: property read: null record");
    }
    if (record->name == nullptr) {
        return failWith(koerr::invalidArgument, "refhost: property read: null name");
    }
    if (record->buffer == nullptr || record->capacity < 1) {
        return failWith(koerr::invalidArgument,
                        formatText("refhost: property read: no room for a text (capacity %d)",
                                   record->capacity));
    }
    const std::optional<std::wstring> text = findProperty(state, record->name);
    if (!text) {
        return failWith(koerr::noHost, formatText("refhost: property '%s' not found",
                                                  toUtf8(record->name).c_str()));
    }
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
