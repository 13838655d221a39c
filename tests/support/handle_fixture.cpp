// SPDX-License-Identifier: MIT
#include "tests/support/handle_fixture.h"

#include <algorithm>
#include <vector>

namespace kobmp::test {

// Sends handle and settings requests through the module entry and remembers the handles it made,
// so that those a test leaves open are deleted at teardown. This comes before the base class's
// TearDown(), whose leak check must run after they are gone.
void HandleTest::TearDown() {
    // deleteHandle() erases from handles_, so the loop walks a list moved out of it; erasing from
    // the vector being walked would invalidate its iterators.
    const std::vector<std::uintptr_t> open = std::move(handles_);
    for (std::uintptr_t handle : open) deleteHandle(handle);
    HostTest::TearDown();
}

std::uintptr_t HandleTest::createHandle(const wchar_t* path) {
    koHandleCreate<wchar_t> request{nullptr, path, 0};
    if (entry(koNoHandle, kofn::handleCreateWide, &request) == 0) return 0;
    handles_.push_back(request.handle);
    return request.handle;
}

std::uintptr_t HandleTest::createHandleNarrow(const char* path) {
    koHandleCreate<char> request{nullptr, path, 0};
    if (entry(koNoHandle, kofn::handleCreateNarrow, &request) == 0) return 0;
    handles_.push_back(request.handle);
    return request.handle;
}

std::int32_t HandleTest::deleteHandle(std::uintptr_t handle) {
    // Forgotten before the request and whatever its result, so TearDown() does not ask for the
    // same deletion again.
    handles_.erase(std::remove(handles_.begin(), handles_.end(), handle), handles_.end());
    koHandleDelete request{handle};
    return entry(koNoHandle, kofn::handleDelete, &request);
}

std::wstring HandleTest::getSetting(std::uintptr_t handle, const wchar_t* name, int capacity) {
    // With capacity 32 the buffer holds 33 characters while the request states 32; the result is
    // read up to the first null.
    std::vector<wchar_t> buffer(static_cast<std::size_t>(capacity) + 1, L'#');
    koGetPropertyRecord<wchar_t> request{name, buffer.data(), capacity};
    if (entry(handle, kofn::getPropertyWide, &request) == 0) return L"<failed>";
    return buffer.data();
}

std::int32_t HandleTest::setSetting(std::uintptr_t handle, const wchar_t* name,
                                    const wchar_t* text) {
    koSetPropertyRecord<wchar_t> request{name, text};
    return entry(handle, kofn::setPropertyWide, &request);
}

std::int32_t HandleTest::saveSettings(std::uintptr_t handle, const wchar_t* prefix) {
    koSaveSettingsRecord<wchar_t> request{prefix, 0};
    return entry(handle, kofn::saveSettingsWide, &request);
}

}  // namespace kobmp::test
