// SPDX-License-Identifier: MIT
// Where the host's pixel buffers and memory blocks come from. A load into a new picture
// spends most of its time taking the first-touch page faults of its buffer: 12,288 of
// them for a 4096 x 4096 picture of 3 bytes per pixel on 4 KB pages. So buffers of
// largeBufferBytes and more are mappings of their own, 2 MB-aligned and on 2 MB pages
// where the system grants them (Linux: madvise(MADV_HUGEPAGE); Windows: large pages
// where the process holds the privilege to lock memory), about 24 faults for the same
// picture; a refusal leaves ordinary pages. Smaller ones come from the C heap.
#pragma once

#include <cstddef>
#include <string>

namespace refhost::detail {

inline constexpr std::size_t largeBufferBytes = std::size_t{4} << 20;

// `bytes` bytes (at least one), or null when the system has none; a large one on
// ordinary pages unless `hugePages`. Their contents are whatever the system gives:
// zeros for a mapping, anything for the heap.
void* allocateBuffer(std::size_t bytes, bool hugePages);
// Gives back a buffer of allocateBuffer with the size it was asked for; null is ignored.
void freeBuffer(void* buffer, std::size_t bytes);

// What large buffers are placed on, in words, for the benchmarks' tables.
std::string largeBufferPages(bool hugePages);

}  // namespace refhost::detail
