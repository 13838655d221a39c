/* SPDX-License-Identifier: MIT */
/* Memory blocks for the module: each is the storage of a bytes object, so that a saved
 * file becomes the bytes that kobmp.save returns without a copy. The module asks for
 * blocks with the interpreter's lock released; the few calls that make or drop one take
 * it back for that moment. Large blocks ask for huge pages, so that writing a file into
 * a new block costs what copying it would. A request never resizes: a block given back
 * comes with size 0. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdatomic.h>
#include <stddef.h>

#include "large_memory.h"
#include "python_host.h"

/* Atomic because threads may take and give back blocks at the same time. */
static atomic_long live;

static PyObject* ownerOf(void* block) {
    return (PyObject*)((char*)block - offsetof(PyBytesObject, ob_sval));
}

int32_t serveMemory(koMemoryRequest* request) {
    if (request->block == NULL) {
        PyGILState_STATE state;
        PyObject* bytes;
        if (request->size <= 0) {
            failService(KO_ERR_INVALID_ARGUMENT, L"kobmp (Python host): a block of no bytes");
            return 0;
        }
        state = PyGILState_Ensure();
        bytes = PyBytes_FromStringAndSize(NULL, request->size);
        if (bytes == NULL) PyErr_Clear();
        PyGILState_Release(state);
        if (bytes == NULL) {
            failService(KO_ERR_NO_MEMORY, L"kobmp (Python host): out of memory for a block");
            return 0;
        }
        request->block = PyBytes_AS_STRING(bytes);
        adviseHugePages(request->block, (size_t)request->size);
        atomic_fetch_add(&live, 1);
        return 1;
    }
    if (request->size != 0) {
        failService(KO_ERR_INVALID_ARGUMENT, L"kobmp (Python host): blocks are never resized");
        return 0;
    }
    freeBlock(request->block);
    request->block = NULL;
    return 1;
}

void freeBlock(void* block) {
    PyGILState_STATE state;
    if (block == NULL) return;
    state = PyGILState_Ensure();
    Py_DECREF(ownerOf(block));
    PyGILState_Release(state);
    atomic_fetch_sub(&live, 1);
}

PyObject* takeBlock(void* block, int32_t length) {
    PyObject* bytes = ownerOf(block);
    if (length < 0 || length > PyBytes_GET_SIZE(bytes)) {
        freeBlock(block);
        PyErr_Format(PyExc_RuntimeError,
                     "kobmp: the module reported a file of %ld bytes in a block of %zd",
                     (long)length, PyBytes_GET_SIZE(bytes));
        return NULL;
    }
    atomic_fetch_sub(&live, 1);
    /* A block longer than its file (a run-length attempt's) shrinks in place. */
    if (length != PyBytes_GET_SIZE(bytes) && _PyBytes_Resize(&bytes, length) != 0) return NULL;
    return bytes;
}

long liveBlocks(void) { return atomic_load(&live); }
