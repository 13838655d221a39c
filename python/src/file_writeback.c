/* SPDX-License-Identifier: MIT */
/* A batch writes each output, goes on converting the next picture, and flushes the output
 * on another thread before the output gets its name. Asking for its writeback as soon as
 * it is written lets the disk work meanwhile, as kohost's batch does. */
#include "file_writeback.h"

#ifdef __linux__
#include <fcntl.h>
#endif

PyObject* startWriteback(PyObject* self, PyObject* descriptor) {
    const int fd = PyObject_AsFileDescriptor(descriptor);
    (void)self;
    if (fd < 0) return NULL;
#ifdef SYNC_FILE_RANGE_WRITE
    /* A hint: the flush that follows reports what fails. */
    Py_BEGIN_ALLOW_THREADS;
    sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    Py_END_ALLOW_THREADS;
#endif
    Py_RETURN_NONE;
}
