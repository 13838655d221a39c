/* SPDX-License-Identifier: MIT */
/* The arrays of loads. numpy allocates an array's memory with the interpreter's lock held;
 * a load instead allocates its pixels without it, decodes into them, and hands them to
 * the new array through a numpy memory handler of the package's own, whose first
 * allocation on the loading thread is that block. The array owns it as it owns any memory
 * of numpy's (the flags, resizing, the memory counted by tracemalloc) and gives it back
 * through the same handler. Large blocks are on huge pages (large_memory.c), so that a
 * load's first writes cost what they cost in an array of numpy's, and are given back to
 * the system when freed, which waits on the kernel, so they are freed with the lock
 * released. */
#include "pixel_arrays.h"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <stdatomic.h>
#include <string.h>

#include "large_memory.h"
#include "python_host.h"

/* Blocks allocated here and not yet freed, for the tests' leak checks. */
static atomic_long pixelBlocks;

/* The block that the next array made on this thread takes, and its length. */
static KO_THREAD_LOCAL void* handed;
static KO_THREAD_LOCAL size_t handedLength;

static void* handlerMalloc(void* context, size_t size) {
    void* block = handed;
    (void)context;
    if (block != NULL && size == handedLength) {
        handed = NULL;
        return block;
    }
    return allocatePixels(size);
}

static void* handlerCalloc(void* context, size_t count, size_t size) {
    void* block;
    (void)context;
    if (size != 0 && count > SIZE_MAX / size) return NULL;
    block = takeMemory(count * size, 1);
    if (block != NULL) atomic_fetch_add(&pixelBlocks, 1);
    return block;
}

static void* handlerRealloc(void* context, void* block, size_t size) {
    void* moved = resizeMemory(block, size);
    (void)context;
    if (block == NULL && moved != NULL) atomic_fetch_add(&pixelBlocks, 1);
    return moved;
}

static void handlerFree(void* context, void* block, size_t size) {
    (void)context;
    freePixels(block, size);
}

static PyDataMem_Handler handler = {
    "kobmp_pixels",
    1,
    {NULL, handlerMalloc, handlerCalloc, handlerRealloc, handlerFree},
};
static PyObject* handlerCapsule;

int importPixelArrays(void) {
    import_array1(0);
    handlerCapsule = PyCapsule_New(&handler, "mem_handler", NULL);
    return handlerCapsule != NULL;
}

int pixelsOutsideTheLock(void) {
    PyObject* current = PyDataMem_GetHandler();
    const PyDataMem_Handler* policy;
    int numpys;
    if (current == NULL) {
        PyErr_Clear();
        return 0;
    }
    policy = (const PyDataMem_Handler*)PyCapsule_GetPointer(current, "mem_handler");
    numpys = policy != NULL && strcmp(policy->name, "default_allocator") == 0;
    Py_DECREF(current);
    if (policy == NULL) PyErr_Clear();
    return numpys;
}

void* allocatePixels(size_t length) {
    /* numpy gives an array of no pixels a byte of memory all the same. */
    void* pixels = takeMemory(length > 0 ? length : 1, 0);
    if (pixels != NULL) atomic_fetch_add(&pixelBlocks, 1);
    return pixels;
}

void freePixels(void* pixels, size_t length) {
    if (pixels == NULL) return;
    atomic_fetch_sub(&pixelBlocks, 1);
    if (length >= LARGE_BLOCK && PyGILState_Check()) {
        Py_BEGIN_ALLOW_THREADS;
        giveMemory(pixels);
        Py_END_ALLOW_THREADS;
        return;
    }
    giveMemory(pixels);
}

long livePixelBlocks(void) { return atomic_load(&pixelBlocks); }

static int shapeOf(int32_t format, int32_t width, int32_t height, npy_intp* shape) {
    shape[0] = height;
    shape[1] = width;
    shape[2] = bytesPerPixel(format);
    return format == KO_PF_GRAY8 ? 2 : 3;
}

PyObject* adoptPixels(void* pixels, size_t length, int32_t format, int32_t width, int32_t height) {
    npy_intp shape[3];
    const int dimensions = shapeOf(format, width, height, shape);
    PyObject* previous = PyDataMem_SetHandler(handlerCapsule);
    PyObject* array;
    PyObject* ours;
    if (previous == NULL) {
        freePixels(pixels, length);
        return NULL;
    }
    handed = pixels;
    handedLength = length > 0 ? length : 1;
    array = PyArray_SimpleNew(dimensions, shape, NPY_UINT8);
    ours = PyDataMem_SetHandler(previous);
    Py_DECREF(previous);
    Py_XDECREF(ours);
    if (handed != NULL) {
        /* numpy asked for another size than an array of these pixels holds, or failed
         * before it asked: the pixels are copied, or given back. */
        handed = NULL;
        if (array != NULL) memcpy(PyArray_DATA((PyArrayObject*)array), pixels, length);
        freePixels(pixels, length);
    }
    if (ours == NULL && array != NULL) {
        Py_DECREF(array);
        return NULL;
    }
    return array;
}

PyObject* newPixelArray(int32_t format, int32_t width, int32_t height, uint8_t** pixels) {
    npy_intp shape[3];
    PyObject* array = PyArray_SimpleNew(shapeOf(format, width, height, shape), shape, NPY_UINT8);
    if (array != NULL) *pixels = (uint8_t*)PyArray_DATA((PyArrayObject*)array);
    return array;
}
