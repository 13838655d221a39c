// SPDX-License-Identifier: MIT
/* The numpy arrays that loads decode into. A load allocates its pixels while the
 * interpreter's lock is released, beside the module's calls, and a new array then takes
 * that memory as its own; so a load takes the lock once, for the few steps that need it. */
#ifndef KOBMP_PYTHON_PIXEL_ARRAYS_H
#define KOBMP_PYTHON_PIXEL_ARRAYS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stddef.h>
#include <stdint.h>

/* numpy's C interface, at the extension's import. 0 with an exception set. */
int importPixelArrays(void);

/* With the lock: 1 when arrays may take memory allocated without it, that is when numpy's
 * own memory policy is the current one. Under a policy that the program set, arrays are
 * made by that policy with the lock held (newPixelArray), as numpy.empty makes them. */
int pixelsOutsideTheLock(void);

/* Without the lock: the memory of a picture of `length` bytes, which adoptPixels turns
 * into an array or freePixels gives back. Null when there is none. */
void* allocatePixels(size_t length);
void freePixels(void* pixels, size_t length);
/* Blocks of pixels allocated and not yet freed, for the tests' leak checks. */
long livePixelBlocks(void);

/* With the lock: a new array of the format's shape that owns `pixels`. Null with an
 * exception set, `pixels` then given back. */
PyObject* adoptPixels(void* pixels, size_t length, int32_t format, int32_t width, int32_t height);

/* With the lock: a new array of the format's shape, its memory from numpy's current
 * policy, and where its pixels are. */
PyObject* newPixelArray(int32_t format, int32_t width, int32_t height, uint8_t** pixels);

#endif /* KOBMP_PYTHON_PIXEL_ARRAYS_H */
