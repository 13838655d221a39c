// SPDX-License-Identifier: MIT
/* Memory for pictures and files: blocks of 4 MB and more on 2 MB pages where the kernel
 * grants them, as the reference host has them, so that the first writes into a new
 * picture or file cost a fraction of what they cost on ordinary pages. Smaller blocks
 * come from the C heap. Every block knows its length, so that it can be given back or
 * resized with its address alone. Safe without the interpreter's lock. */
#ifndef KOBMP_PYTHON_LARGE_MEMORY_H
#define KOBMP_PYTHON_LARGE_MEMORY_H

#include <stddef.h>

/* Blocks from this length on are mapped by themselves on huge pages. */
#define LARGE_BLOCK ((size_t)1 << 22)

/* A block of `length` bytes (an address of its own for 0), zeroed when `zeroed`; null
 * when there is no memory. */
void* takeMemory(size_t length, int zeroed);
/* A block of `length` bytes holding the first bytes of `block`, which is given back;
 * null, with `block` kept, when there is no memory. */
void* resizeMemory(void* block, size_t length);
void giveMemory(void* block);

/* Asks for huge pages on the whole 2 MB pages inside memory that another allocator
 * gave (a bytes object's), when it is large. */
void adviseHugePages(void* memory, size_t length);

#endif /* KOBMP_PYTHON_LARGE_MEMORY_H */
