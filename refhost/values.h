// SPDX-License-Identifier: MIT
// Typed values and lists with reference counts (handle 0, 0x1004xxxx).
#pragma once

#include <cstdint>
#include <string>

#include <kobmp/kobmp.hpp>
#include "refhost/host_state.h"

namespace refhost::detail {

// Each fails with the calling thread's error set.
koVariant* createValue(HostState& state, const koValueCreate& record);
bool addChild(HostState& state, koVariant* list, koVariant* child);
koVariant* findChild(HostState& state, koVariant* list, std::uint32_t id);  // a new reference
bool releaseValue(HostState& state, koVariant* value);
ValueInfo inspectValue(const HostState& state, const koVariant* value);

std::int32_t serveValueCreate(HostState& state, void* parameter, std::string& logText);
std::int32_t serveChildAdd(HostState& state, void* parameter, std::string& logText);
std::int32_t serveChildFind(HostState& state, void* parameter, std::string& logText);
std::int32_t serveValueRead(HostState& state, void* parameter, std::string& logText);
std::int32_t serveValueRelease(HostState& state, void* parameter, std::string& logText);

}  // namespace refhost::detail
