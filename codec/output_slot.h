// SPDX-License-Identifier: MIT
// The output slot every writer shares: the address of an output pointer and the address
// of a signed 32-bit length. A non-null pointer is a caller buffer of that many bytes; a
// null one asks the writer for a block from the host. On success they describe the file.
#pragma once

#include <cstdint>

namespace kobmp {

struct OutputSlot {
    void** pointer;
    std::int32_t* length;

    bool hasCallerBuffer() const { return *pointer != nullptr; }
};

// Error 12 with the buffer message: the caller buffer is shorter than the file.
void reportShortBuffer(const OutputSlot& slot, std::int32_t fileSize) noexcept;

// The caller's buffer when it is large enough, else a new host block of exactly fileSize
// bytes stored in the pointer; then the length becomes fileSize. Null on failure: a
// reported short buffer, or a failed host call (whose error stands).
std::uint8_t* obtainOutput(const OutputSlot& slot, std::int32_t fileSize) noexcept;

}  // namespace kobmp
