/* SPDX-License-Identifier: MIT */
/* Each block is preceded by a header that says how it was obtained: from the C heap, or
 * mapped by itself. A mapping is made 2 MB longer than the block and its header, and cut
 * so that the block starts on a 2 MB boundary, the kernel's condition for huge pages. */
/* mmap and madvise with -std=c11. */
#define _DEFAULT_SOURCE
#include "large_memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#define MAPPED_BLOCKS 1
#else
#define MAPPED_BLOCKS 0
#endif

#define HUGE_PAGE ((size_t)2 << 20)

typedef struct {
    void* base;    /* what malloc or mmap returned */
    size_t mapped; /* the mapping's length; 0 for the C heap */
    size_t length; /* the block's */
    size_t unused; /* keeps the block 16-byte aligned after the header */
} Header;

static Header* headerOf(void* block) { return (Header*)block - 1; }

static void* fromHeap(size_t length, int zeroed) {
    Header* header;
    if (length > SIZE_MAX - sizeof(Header)) return NULL;
    header = zeroed ? calloc(1, sizeof(Header) + length) : malloc(sizeof(Header) + length);
    if (header == NULL) return NULL;
    header->base = header;
    header->mapped = 0;
    header->length = length;
    return header + 1;
}

#if MAPPED_BLOCKS
static size_t pageBytes(void) {
    static size_t bytes;
    if (bytes == 0) bytes = (size_t)sysconf(_SC_PAGESIZE);
    return bytes;
}

static void* mapped(size_t length) {
    const size_t page = pageBytes();
    size_t mappedLength;
    uint8_t* first;
    uint8_t* block;
    Header* header;
    if (length > SIZE_MAX / 2) return NULL;
    mappedLength = (length + sizeof(Header) + HUGE_PAGE + page - 1) / page * page;
    first = mmap(NULL, mappedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (first == MAP_FAILED) return NULL;
    block = (uint8_t*)(((uintptr_t)first + sizeof(Header) + HUGE_PAGE - 1) &
                       ~(uintptr_t)(HUGE_PAGE - 1));
    /* A kernel without transparent huge pages refuses: the block keeps ordinary pages. */
    madvise(block, length, MADV_HUGEPAGE);
    header = headerOf(block);
    header->base = first;
    header->mapped = mappedLength;
    header->length = length;
    return block;
}
#endif

void* takeMemory(size_t length, int zeroed) {
#if MAPPED_BLOCKS
    /* A fresh mapping is zeroed already. */
    if (length >= LARGE_BLOCK) return mapped(length);
#endif
    return fromHeap(length, zeroed);
}

void* resizeMemory(void* block, size_t length) {
    void* moved;
    size_t kept;
    if (block == NULL) return takeMemory(length, 0);
    kept = headerOf(block)->length < length ? headerOf(block)->length : length;
    moved = takeMemory(length, 0);
    if (moved == NULL) return NULL;
    memcpy(moved, block, kept);
    giveMemory(block);
    return moved;
}

void giveMemory(void* block) {
    Header* header;
    if (block == NULL) return;
    header = headerOf(block);
#if MAPPED_BLOCKS
    if (header->mapped != 0) {
        munmap(header->base, header->mapped);
        return;
    }
#endif
    free(header->base);
}

void adviseHugePages(void* memory, size_t length) {
#if MAPPED_BLOCKS
    const uintptr_t start = ((uintptr_t)memory + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1);
    const uintptr_t end = ((uintptr_t)memory + length) & ~(uintptr_t)(HUGE_PAGE - 1);
    if (length >= LARGE_BLOCK && end > start) madvise((void*)start, end - start, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)length;
#endif
}
