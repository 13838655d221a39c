/* SPDX-License-Identifier: MIT */
/* kobmp._host: the Python face of the host. Each function holds the buffers it hands to
 * the module for the length of the request and releases the interpreter's lock around
 * the module's entry, so that threads load and save in parallel. A refusal becomes
 * kobmp.BmpError with the code and text of the error that the module left current on
 * this thread. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdio.h>
#include <string.h>

#include "file_writeback.h"
#include "large_memory.h"
#include "pixel_arrays.h"
#include "python_host.h"

/* Turns Python arguments into plain request records, passes them to the module's single entry and
   turns the outcome into arrays, bytes, tuples or exceptions. open_module has to succeed first,
   because the other requests go through the one module pointer kept here. A load makes two kinds
   of call over the same file bytes: a probe that learns format and size, then a fill into memory
   of just that size. A save describes the caller's pixels in place and receives a block from the
   module. Failure details wait in the thread's current error, so they must be read before that
   thread's next request clears them. */
static const koModuleInfo* module;
/* Set together with `module`, with a reference of its own that is kept from then on. */
static PyObject* loadedPath; /* the path the module came from, as given */
static PyObject* bmpError;   /* kobmp._errors.BmpError */

/* ---- Errors ---- */

static PyObject* raiseBmpError(int32_t code, PyObject* message) {
    PyObject* error;
    /* Takes over the reference to `message` and returns NULL in every case, so callers can return
       its result directly. A NULL message means that making the text failed, and the exception
       from that is left standing. */
    if (message == NULL) return NULL;
    error = PyObject_CallFunction(bmpError, "iO", (int)code, message);
    Py_DECREF(message);
    /* If constructing the BmpError failed, its exception is already set and is the one the caller
       sees. */
    if (error != NULL) {
        PyErr_SetObject(bmpError, error);
        Py_DECREF(error);
    }
    return NULL;
}

/* The current error of this thread after a failed request. */
static PyObject* raiseCurrentError(void) {
    /* Needs the interpreter's lock, and the thread that made the request. A failure without a
       report gets code 0 and a fixed text, so that NULL is not returned with no exception set. */
    const HostError* error = currentError();
    if (!error->reported) {
        return raiseBmpError(0, PyUnicode_FromString("kobmp: the module failed without a report"));
    }
    return raiseBmpError(error->code, PyUnicode_FromWideChar(error->text, -1));
}

/* Returns 0 with the exception already set, so a caller only has to return NULL. */
static int requireModule(void) {
    if (module != NULL) return 1;
    PyErr_SetString(PyExc_RuntimeError, "kobmp: the module is not loaded (kobmp.use_module)");
    return 0;
}

/* The file's bytes as the module reads them: a load request carries a 32-bit length. */
static int getFileBuffer(PyObject* data, Py_buffer* view) {
    /* On 1 the view is held and the caller must release it; on 0 nothing is held and an exception
       is set. */
    if (PyObject_GetBuffer(data, view, PyBUF_SIMPLE) != 0) return 0;
    /* Checked before the callers cast the length to int32_t: 2147483647 bytes pass, while
       2147483648 would turn negative in the request. */
    if (view->len > INT32_MAX) {
        PyBuffer_Release(view);
        raiseBmpError(KO_ERR_INVALID_ARGUMENT,
                      PyUnicode_FromString("kobmp: a BMP file of more than 2 GiB cannot be read"));
        return 0;
    }
    return 1;
}

/* The entry runs without the interpreter's lock, so `request` may lead only to plain memory that
   the caller keeps alive, such as a held view or its own locals. */
static int32_t callEntry(uint32_t code, void* request) {
    int32_t result;
    Py_BEGIN_ALLOW_THREADS;
    /* Without this, a request that fails silently would be reported with the text of an earlier
       one. */
    clearCurrentError();
    result = module->entry(KO_NO_HANDLE, code, request);
    Py_END_ALLOW_THREADS;
    return result;
}

/* ---- A buffer for a file's bytes, on the package's memory ---- */

typedef struct {
    /* Must stay the first member, because the interpreter handles a Block through a PyObject
       pointer. */
    PyObject base;
    void* data;
    Py_ssize_t length;
} Block;

/* Runs when the last reference goes. Exported views hold references too, so the memory outlives
   each of them. */
static void blockDealloc(Block* self) {
    giveMemory(self->data);
    Py_TYPE(self)->tp_free((PyObject*)self);
}

static int blockGetBuffer(Block* self, Py_buffer* view, int flags) {
    /* PyBuffer_FillInfo stores a new reference to self in the view, which keeps the memory in
       place until the view is released. The 0 after the length marks it writable. */
    return PyBuffer_FillInfo(view, (PyObject*)self, self->data, self->length, 0, flags);
}

static Py_ssize_t blockLength(Block* self) { return self->length; }

/* No release function is needed: dropping the view's reference is all there is to undo. */
static PyBufferProcs blockBuffer = {(getbufferproc)blockGetBuffer, NULL};
static PySequenceMethods blockSequence = {.sq_length = (lenfunc)blockLength};

/* With no tp_new, and as a static type directly under object, it cannot be called from Python to
   make an instance; newBlock is the way to get one, so `data` is set in every Block that Python
   sees. */
static PyTypeObject BlockType = {
    PyVarObject_HEAD_INIT(NULL, 0) /* the object header, its comma included */
        .tp_name = "kobmp._host.Block",
    .tp_doc = PyDoc_STR("Writable memory of the package's own (huge pages when large), "
                        "that a file is read into and then decoded from."),
    .tp_basicsize = sizeof(Block),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_dealloc = (destructor)blockDealloc,
    .tp_as_buffer = &blockBuffer,
    .tp_as_sequence = &blockSequence,
};

PyDoc_STRVAR(newBlockDoc, "block(length) -> Block\n\nA new writable buffer of `length` bytes.");

static PyObject* newBlock(PyObject* self, PyObject* args) {
    Py_ssize_t length;
    Block* block;
    (void)self;
    if (!PyArg_ParseTuple(args, "n", &length)) return NULL;
    if (length < 0) {
        PyErr_SetString(PyExc_ValueError, "kobmp: a block of a negative length");
        return NULL;
    }
    /* PyObject_New sets only the object header; data and length hold garbage until the two
       assignments below. */
    block = PyObject_New(Block, &BlockType);
    if (block == NULL) return NULL;
    block->data = takeMemory((size_t)length, 0);
    block->length = length;
    if (block->data == NULL) {
        /* Frees the bare object without going through blockDealloc, since there is no memory to
           give back. */
        PyObject_Free(block);
        return PyErr_NoMemory();
    }
    return (PyObject*)block;
}

/* ---- The functions ---- */

static PyObject* openModule(PyObject* self, PyObject* args) {
    PyObject* path;
    PyObject* encoded = NULL;
    char error[1024];
    (void)self;
    if (!PyArg_ParseTuple(args, "U", &path)) return NULL;
    /* A second call with the same path just returns the version and description again. The paths
       are compared as text, so another spelling of the same file is refused. */
    if (module != NULL) {
        const int same = PyUnicode_Compare(path, loadedPath);
        /* -1 means either "less than" or "failed", and only the pending exception tells them
           apart. */
        if (same == -1 && PyErr_Occurred()) return NULL;
        if (same != 0) {
            PyErr_Format(PyExc_ValueError, "kobmp: the module is loaded from %U already",
                         loadedPath);
            return NULL;
        }
    } else {
        /* Encodes the path as the file system expects it, in a new bytes object that has to live
           until the library is open. */
        if (!PyUnicode_FSConverter(path, &encoded)) return NULL;
        module = openModuleLibrary(PyBytes_AS_STRING(encoded), error, sizeof error);
        Py_DECREF(encoded);
        /* `module` is still NULL here, so a later call may try again, with another path too. */
        if (module == NULL) {
            PyErr_Format(PyExc_OSError, "kobmp: cannot load the module: %s", error);
            return NULL;
        }
        /* "U" gave a borrowed reference, which would not outlive the argument tuple. */
        Py_INCREF(path);
        loadedPath = path;
    }
    return Py_BuildValue("(ks)", (unsigned long)module->version,
                         module->description != NULL ? module->description : "");
}

/* ---- Loads: a probe of the format and size, then a fill of a buffer of them ---- */

/* The classic load, or the load of every kind. */
static uint32_t loadCode(int everyKind) { return everyKind ? KO_FN_BMP_LOAD_ANY : KO_FN_BMP_LOAD; }

/* Without the lock: the format and size the module decodes the file into, in `found`.
 * 0 with the error current. */
static int probeWithoutLock(koLoadRequest* request, LoadTarget* found, int32_t format,
                            int64_t maxPixels, uint32_t code) {
    /* Success is the unusual case of the entry returning 0: the module asked for an image, was
       refused one, and gave up, with the answer left in `found`. */
    int32_t result;
    startLoadTarget(found, 0, maxPixels);
    request->image = &found->image;
    request->wantedFormat = format;
    clearCurrentError();
    result = module->entry(KO_NO_HANDLE, code, request);
    /* The probe refuses every size it is asked for; a load that succeeds asked none. */
    if (result != 0) {
        /* The module has reported nothing after a success, so an error is made here for
           raiseCurrentError to find. */
        failService(KO_ERR_INVALID_ARGUMENT,
                    L"kobmp: the module loaded the file without sizing an image");
        return 0;
    }
    /* If the module turned the file down before asking for an image, this is 0 and its own report
       is the current error. */
    return found->asked;
}

/* Without the lock: the file decoded into `pixels`, of the format and size a probe found;
 * the fill's image in `fill`. 0 with the error current. */
static int fillWithoutLock(koLoadRequest* request, int32_t format, int32_t width, int32_t height,
                           uint8_t* pixels, int64_t length, LoadTarget* fill, uint32_t code) {
    /* Comes before the assignments below, so that setting up the target cannot undo them. */
    startLoadTarget(fill, 1, 0);
    fill->buffer = pixels;
    fill->bufferLength = length;
    fill->askedFormat = format;
    fill->askedWidth = width;
    fill->askedHeight = height;
    request->image = &fill->image;
    /* Names the format explicitly even where the probe was made with 0, so that the module decodes
       to the pixel size the buffer was measured for. */
    request->wantedFormat = format;
    clearCurrentError();
    return module->entry(KO_NO_HANDLE, code, request) != 0;
}

PyDoc_STRVAR(probeDoc,
             "probe(data, format, max_pixels, every_kind=False) -> (format, width, height)\n\n"
             "The format and size the module decodes the file into (format 0: the file's "
             "own), found without decoding any pixel. every_kind: the load of every kind, else "
             "the classic load (as for load and decode_into).");

static PyObject* probe(PyObject* self, PyObject* args) {
    PyObject* data;
    int format, ok, everyKind = 0;
    long long maxPixels;
    Py_buffer view;
    LoadTarget target;
    koLoadRequest request;
    (void)self;
    if (!PyArg_ParseTuple(args, "OiL|p", &data, &format, &maxPixels, &everyKind)) return NULL;
    if (!requireModule() || !getFileBuffer(data, &view)) return NULL;
    request.data = (const uint8_t*)view.buf;
    request.length = (int32_t)view.len;
    /* Between these two macros only C data is touched; `data` itself is not used, just the memory
       its view holds. */
    Py_BEGIN_ALLOW_THREADS;
    ok = probeWithoutLock(&request, &target, format, maxPixels, loadCode(everyKind));
    Py_END_ALLOW_THREADS;
    /* Released on success and failure alike. The error is kept in the thread's own record, so it
       can still be raised afterwards. */
    PyBuffer_Release(&view);
    if (!ok) return raiseCurrentError();
    return Py_BuildValue("(iii)", (int)target.askedFormat, (int)target.askedWidth,
                         (int)target.askedHeight);
}

PyDoc_STRVAR(decodeIntoDoc,
             "decode_into(data, format, width, height, rows, opaque, every_kind=False) -> "
             "(x_resolution, "
             "y_resolution)\n\n"
             "Decodes the file into the rows of a picture of another library's, given by the "
             "address of its table of row pointers: rows of exactly width pixels of the "
             "format, one after the other, as probe() found them. With `opaque`, a 4-byte "
             "format whose alpha bytes are all 0 is made opaque.");

/* Whether the rows lie one after the other, each `rowBytes` long: one picture the module
 * can decode into. */
static int rowsInOneBlock(uint8_t* const* rows, int32_t height, int64_t rowBytes) {
    int32_t y;
    for (y = 1; y < height; ++y) {
        /* For 5 pixels of 3 bytes rowBytes is 15, so rows must start at 0, 15, 30 and so on; a
           library that pads rows to 16 bytes fails at y = 1. A single row passes without a
           comparison. */
        if (rows[y] != rows[0] + (int64_t)y * rowBytes) return 0;
    }
    return 1;
}

/* A 32-bit file's fourth bytes that are 0 in every pixel are padding, not transparency,
 * as readers take them. */
static void makeUnusedAlphaOpaque(uint8_t* pixels, int64_t length) {
    int64_t at;
    /* The first pass only looks, and stops at the first byte that is not 0, leaving the picture
       untouched. For two pixels (length 8) it reads bytes 3 and 7. A picture meant to be wholly
       transparent looks the same as padding and becomes opaque too. */
    for (at = 3; at < length; at += 4) {
        if (pixels[at] != 0) return;
    }
    for (at = 3; at < length; at += 4) pixels[at] = 255;
}

static PyObject* decodeInto(PyObject* self, PyObject* args) {
    PyObject* data;
    int format, width, height, opaque, ok, everyKind = 0;
    unsigned long long address;
    uint8_t* const* rows;
    int64_t rowBytes, length;
    Py_buffer view;
    LoadTarget fill;
    koLoadRequest request;
    (void)self;
    if (!PyArg_ParseTuple(args, "OiiiKp|p", &data, &format, &width, &height, &address, &opaque,
                          &everyKind)) {
        return NULL;
    }
    if (!requireModule()) return NULL;
    /* The address is taken as it is and no reference is held on its owner, so the caller must keep
       the table and the rows alive and in place until the call returns. */
    rows = (uint8_t* const*)(uintptr_t)address;
    rowBytes = (int64_t)width * bytesPerPixel(format);
    length = rowBytes * height;
    /* The order matters: rowsInOneBlock reads the table, so the null pointer and the sizes are
       ruled out first. A format without a pixel size gives 0 bytes and is refused here. */
    if (bytesPerPixel(format) == 0 || width <= 0 || height <= 0 || rows == NULL ||
        length > INT32_MAX || !rowsInOneBlock(rows, height, rowBytes)) {
        PyErr_Format(PyExc_ValueError, "kobmp: cannot decode into those rows (format %d, %d x %d)",
                     format, width, height);
        return NULL;
    }
    if (!getFileBuffer(data, &view)) return NULL;
    request.data = (const uint8_t*)view.buf;
    request.length = (int32_t)view.len;
    Py_BEGIN_ALLOW_THREADS;
    /* The rows are fresh: on huge pages their first writes cost a fraction. */
    adviseHugePages(rows[0], (size_t)length);
    ok = fillWithoutLock(&request, format, width, height, rows[0], length, &fill,
                         loadCode(everyKind));
    /* Only after a complete decode, and only for 4-byte pixels, because the pass steps through the
       memory four bytes at a time. */
    if (ok && opaque && bytesPerPixel(format) == 4) makeUnusedAlphaOpaque(rows[0], length);
    Py_END_ALLOW_THREADS;
    PyBuffer_Release(&view);
    if (!ok) return raiseCurrentError();
    return Py_BuildValue("(ii)", (int)fill.image.xResolution, (int)fill.image.yResolution);
}

/* ---- A load into a new array, taking the interpreter's lock once ---- */

/* The file's own format, red first: what a load with no mode gives. */
static int32_t redFirst(int32_t natural) {
    switch (natural) {
        case KO_PF_BGR24: return KO_PF_RGB24;
        case KO_PF_BGRA32: return KO_PF_RGBA32;
        /* Other formats come back unchanged, which is how load() knows that no second probe is
           needed. */
        default: return natural;
    }
}

PyDoc_STRVAR(loadDoc,
             "load(data, format, max_pixels, red_first, every_kind=False) -> (array, format, "
             "x_resolution, y_resolution)\n\n"
             "Decodes the file into a new numpy array of the format (0: the file's own, red "
             "first when red_first is true) and size the module asks for.");

static PyObject* load(PyObject* self, PyObject* args) {
    PyObject* data;
    int format, wantRedFirst, everyKind = 0;
    uint32_t code;
    long long maxPixels;
    Py_buffer view;
    LoadTarget found, fill;
    koLoadRequest request;
    PyThreadState* released;
    PyObject* array = NULL;
    uint8_t* pixels = NULL;
    int64_t length = 0;
    int outside, ok, outOfMemory = 0;
    (void)self;
    if (!PyArg_ParseTuple(args, "OiLp|p", &data, &format, &maxPixels, &wantRedFirst, &everyKind)) {
        return NULL;
    }
    code = loadCode(everyKind);
    if (!requireModule() || !getFileBuffer(data, &view)) return NULL;
    /* Asked while the lock is still held, and it chooses between two routes. If true, memory is
       allocated and filled without the lock and becomes an array afterwards; otherwise the array
       is made first, under the lock, and filled in a second stretch without it. */
    outside = pixelsOutsideTheLock();
    request.data = (const uint8_t*)view.buf;
    request.length = (int32_t)view.len;
    /* Probes, the array's memory and the decode, all in one stretch without the lock where
     * numpy's own memory policy stands. */
    released = PyEval_SaveThread();
    ok = probeWithoutLock(&request, &found, format, maxPixels, code);
    /* When the caller left the format open and the file is, say, BGR24, the module is asked again
       for RGB24. The second answer replaces the first in `found`, so allocation and fill both
       follow it. */
    if (ok && format == 0 && wantRedFirst && redFirst(found.askedFormat) != found.askedFormat) {
        ok = probeWithoutLock(&request, &found, redFirst(found.askedFormat), maxPixels, code);
    }
    if (ok) {
        /* Widened before multiplying, so the product is not cut to 32 bits: 640 x 480 in a 3-byte
           format gives 921600. */
        length = (int64_t)found.askedWidth * found.askedHeight * bytesPerPixel(found.askedFormat);
    }
    if (ok && outside) {
        pixels = (uint8_t*)allocatePixels((size_t)length);
        /* Only noted here, since an exception cannot be raised without the interpreter's lock. */
        outOfMemory = pixels == NULL;
        ok = !outOfMemory && fillWithoutLock(&request, found.askedFormat, found.askedWidth,
                                             found.askedHeight, pixels, length, &fill, code);
    }
    /* From here on Python objects may be made and exceptions raised again. */
    PyEval_RestoreThread(released);
    /* The array owns its memory on this route; `pixels` merely points into it for the fill. */
    if (ok && !outside) {
        array = newPixelArray(found.askedFormat, found.askedWidth, found.askedHeight, &pixels);
        /* Returns at once so that the exception set while making the array is passed on, not
           replaced by the thread's current error. */
        if (array == NULL) {
            PyBuffer_Release(&view);
            return NULL;
        }
        Py_BEGIN_ALLOW_THREADS;
        ok = fillWithoutLock(&request, found.askedFormat, found.askedWidth, found.askedHeight,
                             pixels, length, &fill, code);
        Py_END_ALLOW_THREADS;
    }
    PyBuffer_Release(&view);
    if (!ok) {
        /* Whoever owns the pixels decides how they go: an array takes its memory with it, while
           loose pixels are given back directly. `pixels` is still NULL if a probe or the
           allocation failed. */
        if (array != NULL) {
            Py_DECREF(array);
        } else {
            freePixels(pixels, (size_t)length);
        }
        /* The flag is tested first because the current error knows nothing of a failed allocation;
           it would show what the probe left behind. */
        return outOfMemory ? PyErr_NoMemory() : raiseCurrentError();
    }
    /* Reached with no array only on the route without the lock, where the filled memory still has
       to be wrapped. */
    if (array == NULL) {
        array = adoptPixels(pixels, (size_t)length, found.askedFormat, found.askedWidth,
                            found.askedHeight);
        if (array == NULL) return NULL;
    }
    /* "N" hands the array's reference to the tuple, so it is not dropped here. */
    return Py_BuildValue("(Niii)", array, (int)found.askedFormat, (int)fill.image.xResolution,
                         (int)fill.image.yResolution);
}

/* ---- Inspect: the headers alone ---- */

PyDoc_STRVAR(inspectDoc,
             "inspect(data, file_length) -> (code, message, record)\n\n"
             "The module's inspect of a file's first bytes (`file_length`: the whole file's "
             "bytes, 0 when data is the whole file, -1 when not known): code 0 and message "
             "None when it answers, else the refusal's code and message; record is the "
             "136-byte koBmpInfo it filled, as far as it filled it.");

static PyObject* inspect(PyObject* self, PyObject* args) {
    PyObject* data;
    long long fileLength;
    Py_buffer view;
    koBmpInfo info;
    koBmpInspectRequest request;
    int32_t result;
    const HostError* error;
    (void)self;
    if (!PyArg_ParseTuple(args, "OL", &data, &fileLength)) return NULL;
    /* Takes the buffer directly, not through getFileBuffer, because this request carries a 64-bit
       length and needs no 2 GiB limit. */
    if (!requireModule() || PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) != 0) return NULL;
    /* A refused file may leave the record partly filled; the rest then reads as zeros in the bytes
       returned, not as leftovers of the stack. */
    memset(&info, 0, sizeof info);
    request.data = (const uint8_t*)view.buf;
    request.length = (int64_t)view.len;
    request.fileLength = (int64_t)fileLength;
    request.info = &info;
    result = callEntry(KO_FN_BMP_INSPECT, &request);
    PyBuffer_Release(&view);
    if (result != 0)
        return Py_BuildValue("(iOy#)", 0, Py_None, (const char*)&info, (Py_ssize_t)sizeof info);
    error = currentError();
    /* A refusal with a report is a normal answer here and comes back as a tuple with the record.
       Only a failure without a report raises. */
    if (!error->reported) return raiseCurrentError();
    return Py_BuildValue("(iNy#)", (int)error->code, PyUnicode_FromWideChar(error->text, -1),
                         (const char*)&info, (Py_ssize_t)sizeof info);
}

/* The picture of a save from an exported buffer: rows of whole pixels, any row stride
 * of at least a row's bytes. */
static int pictureFromBuffer(const Py_buffer* view, int32_t format, koImage* image) {
    const int pixelBytes = bytesPerPixel(format);
    /* Two dimensions count as one channel. A one-byte format may therefore come as (height, width)
       or (height, width, 1), while (height, width) for a 3-byte format is refused below. */
    const int channels = view->ndim == 3 ? (int)view->shape[2] : 1;
    int64_t height, width, rowBytes, bytesPerLine, extent;
    if (pixelBytes == 0 || view->itemsize != 1 || (view->ndim != 2 && view->ndim != 3) ||
        channels != pixelBytes || (view->ndim == 2 && pixelBytes != 1)) {
        PyErr_Format(PyExc_ValueError, "kobmp: a picture of format %d needs %s of 8-bit samples",
                     (int)format,
                     pixelBytes == 1 ? "(height, width)" : "(height, width, channels)");
        return 0;
    }
    height = view->shape[0];
    width = view->shape[1];
    rowBytes = width * pixelBytes;
    /* With a single row, or none, the exporter's stride separates nothing, so the packed size is
       used instead of whatever it says. */
    bytesPerLine = height > 1 ? view->strides[0] : rowBytes;
    /* A crop 100 pixels wide from a 640-pixel RGB array passes: its rows are 300 bytes at a stride
       of 1920. Taking every second column makes the pixel stride 6 instead of 3 and is refused,
       and so is a vertically flipped view, whose stride is negative. */
    if ((view->ndim == 3 && (view->strides[2] != 1 || view->strides[1] != pixelBytes)) ||
        (view->ndim == 2 && view->strides[1] != 1) || bytesPerLine < rowBytes) {
        PyErr_SetString(PyExc_ValueError, "kobmp: the pixels of each row must lie side by side");
        return 0;
    }
    /* No BMP file holds a row or a picture this large; the module's own limit (2 GiB a
     * file) refuses everything between. */
    if (height > INT32_MAX || width > INT32_MAX || bytesPerLine > INT32_MAX) {
        raiseBmpError(KO_ERR_INVALID_ARGUMENT,
                      PyUnicode_FromFormat("kobmp: a picture of %lld x %lld pixels is too large "
                                           "for a BMP file",
                                           (long long)width, (long long)height));
        return 0;
    }
    /* The last row counts only its own bytes, since a crop's memory may end there: 3 rows of 300
       bytes at stride 1920 give 2 * 1920 + 300 = 4140, not 5760. */
    extent = height > 0 ? (height - 1) * bytesPerLine + rowBytes : 0;
    memset(image, 0, sizeof *image);
    /* The image borrows the view's memory, so the view must stay held until the entry has
       returned. */
    image->pixels = (uint8_t*)view->buf;
    image->bufferSize = (int32_t)(extent < INT32_MAX ? extent : INT32_MAX);
    image->format = format;
    image->width = (int32_t)width;
    image->height = (int32_t)height;
    image->bytesPerLine = (int32_t)bytesPerLine;
    return 1;
}

PyDoc_STRVAR(saveDoc,
             "save(pixels, format, x_resolution, y_resolution, force24, rle, alpha_v5=False) "
             "-> bytes\n\n"
             "The BMP file of the picture in `pixels` (a buffer of shape (height, width) or "
             "(height, width, channels) of bytes), as the module writes it: the bytes are "
             "the block it wrote into.");

static PyObject* save(PyObject* self, PyObject* args) {
    PyObject* pixels;
    int format, xResolution, yResolution, force24, enableRle, alphaV5 = 0;
    Py_buffer view;
    koImage image;
    OptionList options;
    koSaveRequest request;
    void* file = NULL;
    int32_t length = 0;
    int32_t result;
    (void)self;
    if (!PyArg_ParseTuple(args, "Oiiipp|p", &pixels, &format, &xResolution, &yResolution, &force24,
                          &enableRle, &alphaV5)) {
        return NULL;
    }
    if (!requireModule()) return NULL;
    /* PyBUF_STRIDED_RO accepts read-only and sliced arrays and makes the exporter supply the shape
       and strides that pictureFromBuffer reads. */
    if (PyObject_GetBuffer(pixels, &view, PyBUF_STRIDED_RO) != 0) return NULL;
    if (!pictureFromBuffer(&view, format, &image)) {
        PyBuffer_Release(&view);
        return NULL;
    }
    image.xResolution = xResolution;
    image.yResolution = yResolution;
    /* The request points into this local list, as it does to `file` and `length`, so all of them
       have to stay in scope during the call. */
    makeOptionList(&options, force24, enableRle, alphaV5);
    request.image = &image;
    request.output = &file;
    request.length = &length;
    request.fileFormat = 1;
    request.options = &options.list;
    result = callEntry(KO_FN_BMP_SAVE_DEFAULT, &request);
    PyBuffer_Release(&view);
    if (result == 0) {
        /* The module may have stored a block before it failed; nobody else would give it back. */
        freeBlock(file);
        return raiseCurrentError();
    }
    /* `file` started as NULL, so a success that stored nothing can be told from a real result. */
    if (file == NULL) {
        return raiseBmpError(KO_ERR_INVALID_ARGUMENT,
                             PyUnicode_FromString("kobmp: the module saved no file"));
    }
    /* The block passes to the result here and must not be freed in this function any more. */
    return takeBlock(file, length);
}

static PyObject* liveBlockCount(PyObject* self, PyObject* unused) {
    (void)self;
    (void)unused;
    return PyLong_FromLong(liveBlocks());
}

static PyObject* livePixelBlockCount(PyObject* self, PyObject* unused) {
    (void)self;
    (void)unused;
    return PyLong_FromLong(livePixelBlocks());
}

/* The functions declared METH_VARARGS take positional arguments only, including every_kind and
   alpha_v5, although their texts show defaults. The row of NULLs ends the table. */
static PyMethodDef functions[] = {
    {"open_module", openModule, METH_VARARGS,
     PyDoc_STR("open_module(path) -> (version, description)\n\nLoads the module once and "
               "installs this host's ko_call.")},
    {"probe", probe, METH_VARARGS, probeDoc},
    {"inspect", inspect, METH_VARARGS, inspectDoc},
    {"decode_into", decodeInto, METH_VARARGS, decodeIntoDoc},
    {"load", load, METH_VARARGS, loadDoc},
    {"save", save, METH_VARARGS, saveDoc},
    {"block", newBlock, METH_VARARGS, newBlockDoc},
    {"start_writeback", startWriteback, METH_O,
     PyDoc_STR("start_writeback(fd)\n\nAsks the system to start writing the file's contents "
               "to the disk now (where it can), so that a flush later waits less.")},
    {"live_blocks", liveBlockCount, METH_NOARGS,
     PyDoc_STR("live_blocks() -> int\n\nMemory blocks the module holds or has handed over.")},
    {"live_pixel_blocks", livePixelBlockCount, METH_NOARGS,
     PyDoc_STR("live_pixel_blocks() -> int\n\nBlocks of loaded pixels not yet freed: those of "
               "live arrays, and any that a load failed to give back.")},
    {NULL, NULL, 0, NULL},
};

/* The -1 says that the state lives in C globals, here the module pointer, its path and the error
   class, so there is one set of it per process. */
static struct PyModuleDef definition = {
    PyModuleDef_HEAD_INIT,
    "kobmp._host",
    PyDoc_STR("The kobmp host: its own ko_call over memory it owns."),
    -1,
    functions,
    NULL,
    NULL,
    NULL,
    NULL,
};

PyMODINIT_FUNC PyInit__host(void) {
    PyObject* extension;
    PyObject* errors;
    /* The type has to be ready before newBlock can make an instance of it, and array support
       before any load. */
    if (PyType_Ready(&BlockType) != 0 || !importPixelArrays()) return NULL;
    errors = PyImport_ImportModule("kobmp._errors");
    if (errors == NULL) return NULL;
    /* This reference is kept in the global, so the class stays valid after the _errors module's
       own reference is dropped. */
    bmpError = PyObject_GetAttrString(errors, "BmpError");
    Py_DECREF(errors);
    if (bmpError == NULL) return NULL;
    extension = PyModule_Create(&definition);
    if (extension == NULL) return NULL;
    /* PyModule_AddObject takes over a reference only when it succeeds. The count is raised
       beforehand for it, and the failure branch drops it by hand. */
    Py_INCREF(&BlockType);
    if (PyModule_AddObject(extension, "Block", (PyObject*)&BlockType) != 0) {
        Py_DECREF(&BlockType);
        Py_DECREF(extension);
        return NULL;
    }
    return extension;
}
