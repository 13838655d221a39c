/* Memory blocks for the module: the C heap. A request never resizes: a block given back
 * comes with size 0. */
#include <stdatomic.h>
#include <stdlib.h>

#include "python_host.h"

/* Atomic because threads may take and give back blocks at the same time. */
static atomic_long live;

int32_t serveMemory(koMemoryRequest* request) {
    if (request->block == NULL) {
        if (request->size <= 0) {
            failService(KO_ERR_INVALID_ARGUMENT, L"kobmp (Python host): a block of no bytes");
            return 0;
        }
        request->block = malloc((size_t)request->size);
        if (request->block == NULL) {
            failService(KO_ERR_NO_MEMORY, L"kobmp (Python host): out of memory for a block");
            return 0;
        }
        /* Counted only once malloc has succeeded, so a refused request leaves the count as it was. */
        atomic_fetch_add(&live, 1);
        return 1;
    }
    if (request->size != 0) {
        failService(KO_ERR_INVALID_ARGUMENT, L"kobmp (Python host): blocks are never resized");
        return 0;
    }
    freeBlock(request->block);
    /* With the field cleared, sending the same record again asks for a block of size 0, which is
       refused, rather than freeing the block twice. */
    request->block = NULL;
    return 1;
}

void freeBlock(void* block) {
    if (block == NULL) return;
    free(block);
    atomic_fetch_sub(&live, 1);
}

long liveBlocks(void) { return atomic_load(&live); }
