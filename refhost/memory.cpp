// SPDX-License-Identifier: MIT
#include "refhost/memory.h"

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "refhost/buffers.h"
#include "refhost/errors.h"

namespace refhost::detail {

// Gives out memory blocks and takes them back, keeping the size of each block that is out in a
// map. One request record serves both ways: a null block asks for memory, and a block with size 0
// is given back. The map is touched under the mutex, while allocating, filling and freeing run
// outside it.
void* allocateBlock(HostState& state, std::int32_t size) {
    if (size < 0) {
        raiseError(koerr::invalidArgument,
                   fileutil::formatText("refhost: memory: negative size %d", size));
        return nullptr;
    }
    // A block of 0 bytes still gets an address of its own, so that it can be given back.
    void* block = allocateBuffer(static_cast<std::size_t>(size), state.hugePages);
    if (block == nullptr) {
        raiseError(koerr::noMemory,
                   fileutil::formatText("refhost: memory: no block of %d bytes", size));
        return nullptr;
    }
    poisonFresh(state, block, static_cast<std::size_t>(size));
    const std::lock_guard lock(state.mutex);
    state.blocks.emplace(block, size);
    return block;
}

bool freeBlock(HostState& state, void* block) {
    // -1 marks an unknown block; 0 cannot, as blocks of 0 bytes are recorded too.
    std::int32_t size = -1;
    {
        const std::lock_guard lock(state.mutex);
        const auto found = state.blocks.find(block);
        if (found != state.blocks.end()) {
            size = found->second;
            // Leaves the map before the memory is freed: the same address may be given out again
            // at once, and emplace would not replace a stale entry.
            state.blocks.erase(found);
        }
    }
    if (size < 0) {
        raiseError(koerr::invalidArgument, "refhost: memory: unknown block");
        return false;
    }
    freeBuffer(block, static_cast<std::size_t>(size));
    return true;
}

std::int32_t blockSize(HostState& state, const void* block) {
    const std::lock_guard lock(state.mutex);
    const auto found = state.blocks.find(const_cast<void*>(block));
    return found != state.blocks.end() ? found->second : -1;
}

std::int32_t serveMemory(HostState& state, void* parameter, std::string&) {
    auto* request = static_cast<koMemoryRequest*>(parameter);
    if (request == nullptr) return failWith(koerr::invalidArgument, "refhost: memory: null record");
    if (request->block == nullptr) {
        request->block = allocateBlock(state, request->size);
        return request->block != nullptr ? 1 : 0;
    }
    // Guards against a request for memory that still carries an old block pointer, which would
    // otherwise free that block.
    if (request->size != 0) {
        return failWith(koerr::invalidArgument,
                        fileutil::formatText(
                            "refhost: memory: a block to give back must come with size 0, not %d",
                            request->size));
    }
    return freeBlock(state, request->block) ? 1 : 0;
}

}  // namespace refhost::detail
