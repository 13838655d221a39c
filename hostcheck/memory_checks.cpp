// SPDX-License-Identifier: MIT
// Memory blocks in the sizes and forms the module asks for: allocations of a file's
// size, each a block of its own, given back with size 0.
#include <cstring>

#include <kobmp/kobmp.hpp>
#include "fileutil/format_text.h"
#include "host/host_call.h"
#include "hostcheck/check_context.h"
#include "hostcheck/check_groups.h"
#include "hostcheck/guide_sections.h"

namespace hostcheck {
namespace {

// From the smallest file to a run-length work block of a large picture.
constexpr std::int32_t blockSizes[] = {1, 62, 70, 4096, (1 << 20) + 3};
constexpr int blockCount = sizeof blockSizes / sizeof *blockSizes;

std::uint8_t patternByte(int block, std::int32_t at) {
    return static_cast<std::uint8_t>(block * 37 + at * 11 + 1);
}

void fill(std::uint8_t* block, int index, std::int32_t size) {
    for (std::int32_t at = 0; at < size; ++at) block[at] = patternByte(index, at);
}

bool holds(const std::uint8_t* block, int index, std::int32_t size) {
    for (std::int32_t at = 0; at < size; ++at) {
        if (block[at] != patternByte(index, at)) return false;
    }
    return true;
}

}  // namespace

void checkMemory(Context& context) {
    HeldCheck held(context, Held::blocks);
    std::uint8_t* blocks[blockCount] = {};
    int obtained = 0;
    for (; obtained < blockCount; ++obtained) {
        const std::int32_t size = blockSizes[obtained];
        koMemoryRequest request{nullptr, size};
        if (kobmp::callHost(koNoHandle, kofn::memory, &request) == 0) {
            context.refusedGoodRequest(service::memory,
                                       fileutil::formatText("a block of %d bytes", size));
            break;
        }
        if (!context.report.check(request.block != nullptr, section::memory,
                                  fileutil::formatText("an allocation of %d bytes was answered "
                                                       "non-zero with no block in the record",
                                                       size))) {
            break;
        }
        blocks[obtained] = static_cast<std::uint8_t*>(request.block);
        fill(blocks[obtained], obtained, size);
    }
    // Written one after the other, each block must still hold its own bytes.
    for (int i = 0; i < obtained; ++i) {
        context.report.check(holds(blocks[i], i, blockSizes[i]), section::memory,
                             fileutil::formatText("the block of %d bytes lost its contents when "
                                                  "later blocks were written: every allocation "
                                                  "needs a block of its own",
                                                  blockSizes[i]));
    }
    for (int i = 0; i < obtained; ++i) kobmp::freeHostBlock(blocks[i]);
    if (obtained == blockCount) {
        held.finish(
            section::memory,
            fileutil::formatText("allocating %d blocks and giving them back (size 0)", blockCount));
    }
}

}  // namespace hostcheck
