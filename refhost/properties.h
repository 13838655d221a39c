// SPDX-License-Identifier: MIT
// The property store (handle koPropertyStore): named texts, optionally kept in a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "refhost/host_state.h"

namespace refhost::detail {

// False with the calling thread's error set when the file cannot be written; the store
// then keeps its former text.
bool storeProperty(HostState& state, const std::wstring& name, const std::wstring& text);
std::optional<std::wstring> findProperty(HostState& state, const std::wstring& name);
bool bindPropertyFile(HostState& state, const std::filesystem::path& file, std::string* error);
void clearProperties(HostState& state);
void setPropertyLockWait(HostState& state, std::chrono::milliseconds wait);

std::int32_t servePropertyRead(HostState& state, void* parameter, std::string& logText);
std::int32_t servePropertyWrite(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
