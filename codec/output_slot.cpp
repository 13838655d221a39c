// SPDX-License-Identifier: MIT
#include "codec/output_slot.h"

#include <kobmp/kobmp.hpp>
#include "host/error_report.h"
#include "host/host_services.h"

namespace kobmp {

// Settles where a writer's file goes: obtainOutput measures the caller's buffer or allocates a
// block, and changes the slot only once that has succeeded.
void reportShortBuffer(const OutputSlot& slot, std::int32_t fileSize) noexcept {
    reportErrorNarrow(koerr::noMemory, "[kobmp] (buffer=%i < %i)", *slot.length, fileSize);
}

std::uint8_t* obtainOutput(const OutputSlot& slot, std::int32_t fileSize) noexcept {
    if (slot.hasCallerBuffer()) {
        // A larger buffer passes too, and its length then drops to fileSize: 100 becomes 70 for a
        // 70-byte file.
        if (*slot.length < fileSize) {
            reportShortBuffer(slot, fileSize);
            return nullptr;
        }
    } else {
        void* block = host::allocateBlock(fileSize);
        if (block == nullptr) return nullptr;
        *slot.pointer = block;
    }
    *slot.length = fileSize;
    return static_cast<std::uint8_t*>(*slot.pointer);
}

}  // namespace kobmp
