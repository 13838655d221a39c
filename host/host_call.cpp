// SPDX-License-Identifier: MIT
#include "host/host_call.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <kobmp/kobmp.hpp>

namespace kobmp {
namespace {

// Written once by the host before other requests, read on every call.
std::atomic<koCallFunction> hostFunction{nullptr};

// Kept as narrow text so that one literal serves both query widths; the copy below casts it
// character by character.
constexpr char noHostMessage[] = "Open error. No ko_call function found.";

// Needs a capacity of at least 1, which the caller checks, because the last cell is written
// unconditionally.
template <class Char>
void copyNoHostMessage(Char* buffer, std::int32_t capacity) {
    std::int32_t i = 0;
    // Stopping at capacity - 1 leaves room for the terminator: with capacity 5 the loop copies
    // "Open" and the zero goes to index 4.
    for (; i < capacity - 1 && noHostMessage[i] != '\0'; ++i) {
        buffer[i] = static_cast<Char>(noHostMessage[i]);
    }
    buffer[i] = 0;
    buffer[capacity - 1] = 0;
}

// The code goes both into the record and into the return value, so a query without a buffer still
// learns it.
std::int32_t answerErrorTextQuery(std::uint32_t code, void* parameter) {
    auto* query = static_cast<koErrorText*>(parameter);
    if (query == nullptr) return koerr::noHost;
    query->code = koerr::noHost;
    if (query->buffer != nullptr && query->capacity > 0) {
        if (code == kofn::errorTextWide) {
            copyNoHostMessage(static_cast<wchar_t*>(query->buffer), query->capacity);
        } else {
            copyNoHostMessage(static_cast<char*>(query->buffer), query->capacity);
        }
    }
    return koerr::noHost;
}

}  // namespace

void installHostFunction(koCallFunction function) noexcept { hostFunction.store(function); }

koCallFunction installedHostFunction() noexcept { return hostFunction.load(); }

std::int32_t callHost(std::uintptr_t handle, std::uint32_t code, void* parameter) noexcept {
    // One load into a local keeps the tested pointer and the called pointer the same.
    if (koCallFunction function = hostFunction.load()) return function(handle, code, parameter);
    if (code == kofn::errorTextWide || code == kofn::errorTextNarrow) {
        return answerErrorTextQuery(code, parameter);
    }
    errno = EINVAL;
    return 0;
}

std::int32_t freeHostBlock(void* block) noexcept {
    // Size 0 makes this memory request a free instead of an allocation.
    koMemoryRequest request{block, 0};
    return callHost(koNoHandle, kofn::memory, &request);
}

}  // namespace kobmp
