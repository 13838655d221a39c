// SPDX-License-Identifier: MIT
// Handles made through the module entry, as a host makes them, with short forms of
// the requests on them.
#pragma once

#include <string>
#include <vector>

#include <kobmp/kobmp.hpp>
#include "tests/support/host_fixture.h"

namespace kobmp::test {

class HandleTest : public HostTest {
protected:
    void TearDown() override;

    // A new handle on `path` (wide); 0 when creation failed.
    std::uintptr_t createHandle(const wchar_t* path);
    std::uintptr_t createHandleNarrow(const char* path);
    std::int32_t deleteHandle(std::uintptr_t handle);

    // A setting as text through 0x10030008; the text, or "<failed>".
    std::wstring getSetting(std::uintptr_t handle, const wchar_t* name, int capacity = 32);
    std::int32_t setSetting(std::uintptr_t handle, const wchar_t* name, const wchar_t* text);
    std::int32_t saveSettings(std::uintptr_t handle, const wchar_t* prefix);

private:
    std::vector<std::uintptr_t> handles_;
};

}  // namespace kobmp::test
