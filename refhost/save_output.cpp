// SPDX-License-Identifier: MIT
// A save's output taken from a module, checked against what the host knows: the block is
// one the memory service gave out, the length fits in it, and the bytes are a BMP file
// of that length. A module that answers a save with success is otherwise trusted with
// the host's memory: a length beyond its block would hand on whatever follows it.
#include "refhost/save_output.h"

#include "codec/bmp_layout.h"
#include "fileutil/format_text.h"
#include "refhost/errors.h"
#include "refhost/memory.h"

namespace refhost::detail {
namespace {

// A file header and the smallest information header (12 bytes, the oldest form).
constexpr std::int32_t smallestBmp = kobmp::bmp::fileHeaderSize + 12;

std::string refusal(void* block, std::int32_t length, std::int32_t blockSize) {
    using fileutil::formatText;
    if (block == nullptr) return "it gave no output";
    if (blockSize < 0) return "its output is no block the host gave out";
    if (length < 0 || length > blockSize) {
        return formatText("it gave a length of %d bytes for a block of %d", length, blockSize);
    }
    if (length < smallestBmp) {
        return formatText("it gave %d bytes, fewer than the smallest BMP file (%d)", length,
                          smallestBmp);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    namespace bmp = kobmp::bmp;
    if (bmp::load16(bytes + bmp::bfType) != bmp::fileType) {
        return "its output does not start with \"BM\"";
    }
    if (const std::uint32_t size = bmp::load32(bytes + bmp::bfSize);
        size != static_cast<std::uint32_t>(length)) {
        return formatText("its file header gives a size of %u bytes for the %d it gave", size,
                          length);
    }
    return {};
}

}  // namespace

bool takeSaveOutput(HostState& state, void* block, std::int32_t length, const std::string& module) {
    const std::int32_t size = blockSize(state, block);
    const std::string why = refusal(block, length, size);
    if (why.empty()) return true;
    if (size >= 0) freeBlock(state, block);
    raiseError(koerr::invalidData,
               "the module " + module + " answered a save with success, but " + why);
    return false;
}

}  // namespace refhost::detail
