// SPDX-License-Identifier: MIT
/* Writeback of a file that the package has written: started at once, waited for later. */
#ifndef KOBMP_PYTHON_FILE_WRITEBACK_H
#define KOBMP_PYTHON_FILE_WRITEBACK_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

/* start_writeback(fd): the disk starts taking the file's contents now, so that a flush
 * later waits less; nothing where the system has no such request. */
PyObject* startWriteback(PyObject* self, PyObject* descriptor);

#endif /* KOBMP_PYTHON_FILE_WRITEBACK_H */
