// SPDX-License-Identifier: MIT
#include "module/module_entry.h"

#include <cstring>

#include <kobmp/kobmp.hpp>
#include "codec/checked_math.h"
#include "host/error_report.h"
#include "host/host_call.h"
#include "module/bmp_handle.h"
#include "module/module_function.h"
#include "module/module_info.h"
#include "module/narrow_text.h"
#include "platform/heap.h"

namespace kobmp {
namespace {

using Mode = LockHold::Mode;

// The wide copy of a narrow path on the C heap, null for a null path. False when there
// is none: without memory (no report of its own), or when the locale cannot convert the
// path whole, since a cut path would give the handle another path's settings.
bool convertPath(const char* path, wchar_t** converted) {
    *converted = nullptr;
    // No path counts as success with a null copy; the base setPath turns that into its default
    // path.
    if (path == nullptr) return true;
    const std::size_t length = std::strlen(path);
    // Each character takes at least one byte, so length + 1 wide characters are enough: "abc"
    // needs at most 4.
    auto* copy = static_cast<wchar_t*>(platform::heapAllocate((length + 1) * sizeof(wchar_t)));
    if (copy == nullptr) return false;
    const std::size_t convertedBytes = narrowToWide(path, length, copy);
    // A short count is the offset of the first byte that did not convert: two good bytes and then
    // a bad one give 2, and the path is refused.
    if (convertedBytes != length) {
        platform::heapFree(copy);
        reportError(koerr::invalidArgument,
                    L"[komodule] (path: byte %i is not a character of the current locale)",
                    clampToInt32(static_cast<std::int64_t>(convertedBytes)));
        return false;
    }
    *converted = copy;
    return true;
}

// Allocates a handle, stores its address in the record and gives it a path. Whatever fails, the
// record ends up holding 0, so the host is never left with the address of a deleted object.
template <class Char>
bool createHandle(koHandleCreate<Char>* record) {
    if (record == nullptr) {
        reportError(koerr::invalidArgument, L"[komodule]");
        return false;
    }
    auto* handle = new (std::nothrow) koBmpHandle;
    // Stored before the null check, so a failed allocation leaves 0 in the record.
    record->handle = reinterpret_cast<std::uintptr_t>(handle);
    if (handle == nullptr) {
        reportError(koerr::noMemory, L"[komodule]");
        return false;
    }
    wchar_t* converted = nullptr;
    bool ready;
    // Chosen at compile time by character size. For a char path, a failed conversion skips setPath
    // and leaves `converted` null.
    if constexpr (sizeof(Char) == 1) {
        ready = convertPath(record->path, &converted) && handle->setPath(converted);
    } else {
        ready = handle->setPath(record->path);
    }
    // The base setPath keeps a copy of its own, so the converted path is freed on success and
    // failure alike. It is still null for a wide record.
    platform::heapFree(converted);
    if (ready) return true;
    record->handle = 0;
    delete handle;
    return false;
}

// The handle to delete comes from the record, not from the entry's handle argument. No lock may be
// held here: the destructor takes the exclusive lock itself and would wait forever for a hold of
// its own thread.
bool deleteHandle(koHandleDelete* record) {
    if (record == nullptr || !isModuleHandle(record->handle)) {
        reportError(koerr::invalidArgument, L"[komodule]");
        return false;
    }
    delete reinterpret_cast<koModuleHandle*>(record->handle);
    return true;
}

// One locked operation: null records are refused under the lock, as any other failure.
template <class Record>
bool underLock(koModuleHandle& handle, Mode mode, void* record,
               bool (koModuleHandle::*operation)(Record*)) {
    LockHold hold(handle, mode);
    if (record == nullptr) {
        reportTagged(koerr::invalidArgument, nullptr);
        return false;
    }
    // A call through a pointer to a virtual member still dispatches virtually, so a derived
    // handle's override runs.
    return (handle.*operation)(static_cast<Record*>(record));
}

// The short save records hold the prefix's address alone; the save option is then 0.
template <class Char>
bool saveWithoutOption(koModuleHandle& handle, void* record,
                       bool (koModuleHandle::*operation)(koSaveSettingsRecord<Char>*)) {
    LockHold hold(handle, Mode::exclusive);
    if (record == nullptr) {
        reportTagged(koerr::invalidArgument, nullptr);
        return false;
    }
    const auto* brief = static_cast<const koSaveSettingsShortRecord<Char>*>(record);
    // The full record lives in this stack frame, so the operation must not keep its address.
    koSaveSettingsRecord<Char> full{brief->prefix, 0};
    return (handle.*operation)(&full);
}

// These operations take no record, so there is no null check; they run under the exclusive lock.
bool reserved(koModuleHandle& handle, bool (koModuleHandle::*operation)()) {
    LockHold hold(handle, Mode::exclusive);
    return (handle.*operation)();
}

// Property reads share the lock and can overlap, while property writes and saves have the handle
// to themselves. Each code is paired with the member that takes its record type.
bool handleOperation(koModuleHandle& handle, std::uint32_t code, void* record) {
    switch (code) {
        case kofn::getPropertyWide:
            return underLock(handle, Mode::shared, record, &koModuleHandle::getProperty);
        case kofn::getPropertyNarrow:
            return underLock(handle, Mode::shared, record, &koModuleHandle::getPropertyNarrow);
        case kofn::setPropertyWide:
            return underLock(handle, Mode::exclusive, record, &koModuleHandle::setProperty);
        case kofn::setPropertyNarrow:
            return underLock(handle, Mode::exclusive, record, &koModuleHandle::setPropertyNarrow);
        case kofn::saveSettingsWideShort:
            return saveWithoutOption<wchar_t>(handle, record, &koModuleHandle::saveSettings);
        case kofn::saveSettingsNarrowShort:
            return saveWithoutOption<char>(handle, record, &koModuleHandle::saveSettingsNarrow);
        case kofn::saveSettingsWide:
            return underLock(handle, Mode::exclusive, record, &koModuleHandle::saveSettings);
        case kofn::saveSettingsNarrow:
            return underLock(handle, Mode::exclusive, record, &koModuleHandle::saveSettingsNarrow);
        case kofn::reservedOperation1: return reserved(handle, &koModuleHandle::reservedOperation1);
        case kofn::reservedOperation2: return reserved(handle, &koModuleHandle::reservedOperation2);
        // No lock is held on this path, so an override of callFunction has to take one itself if
        // it needs the handle's state to stay steady.
        default: return handle.callFunction(code, record);
    }
}

}  // namespace

// Routes in three steps: codes that ignore the handle argument, then module functions when the
// handle is not a live one, then operations on the handle. Each bool result becomes 1 or 0.
std::int32_t moduleEntry(std::uintptr_t handle, std::uint32_t code, void* record) noexcept {
    switch (code) {
        case kofn::installHost:
            if (record == nullptr) return 0;
            installHostFunction(static_cast<koInstallHost*>(record)->hostFunction);
            return 1;
        case kofn::fetchModuleInfo:
            if (record == nullptr) return 0;
            static_cast<koFetchModuleInfo*>(record)->info = &komoduleinfo;
            return 1;
        case kofn::handleCreateWide:
            return createHandle(static_cast<koHandleCreate<wchar_t>*>(record)) ? 1 : 0;
        case kofn::handleCreateNarrow:
            return createHandle(static_cast<koHandleCreate<char>*>(record)) ? 1 : 0;
        case kofn::handleDelete: return deleteHandle(static_cast<koHandleDelete*>(record)) ? 1 : 0;
        default: break;
    }
    // With handle 0, a bmpLoad goes to moduleFunction and runs without settings, while a
    // getPropertyWide is unknown there and is reported as unsupported.
    if (!isModuleHandle(handle)) return moduleFunction(code, record) ? 1 : 0;
    return handleOperation(*reinterpret_cast<koModuleHandle*>(handle), code, record) ? 1 : 0;
}

}  // namespace kobmp
