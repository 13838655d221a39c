/* SPDX-License-Identifier: MIT */
/* The image service for loads. The package sizes an image in two steps so that its
 * pixels can be a numpy array made while the interpreter's lock is held: a probe learns
 * the format and size the module decodes into (and refuses them, before any pixel is
 * decoded), then the array is made, and a fill hands its buffer to the module. */
#include <string.h>

#include "python_host.h"

/* The package's mark in the host's part of an image: sizing any other image is refused. */
#define LOAD_TARGET_MARK 0x6B6F6C6F61640001ull

void startLoadTarget(LoadTarget* target, int fill, int64_t maxPixels) {
    memset(target, 0, sizeof *target);
    target->image.hostReserved = LOAD_TARGET_MARK;
    target->fill = fill;
    target->maxPixels = maxPixels;
}

int bytesPerPixel(int32_t format) {
    switch (format) {
        case KO_PF_GRAY8: return 1;
        case KO_PF_RGB24:
        case KO_PF_BGR24: return 3;
        case KO_PF_RGBA32:
        case KO_PF_BGRA32: return 4;
        default: return 0;
    }
}

/* What a probe checks before anything is allocated, so that a small file claiming a
 * huge picture costs nothing. The package adds the name of the limit that applied. */
static int acceptable(const LoadTarget* target, const koImageSize* request, int64_t bytes) {
    wchar_t text[HOST_ERROR_CAPACITY];
    const int64_t pixels = (int64_t)request->width * request->height;
    if (target->maxPixels > 0 && pixels > target->maxPixels) {
        swprintf(text, HOST_ERROR_CAPACITY,
                 L"kobmp: a picture of %ld x %ld pixels is more than the limit of %lld pixels",
                 (long)request->width, (long)request->height, (long long)target->maxPixels);
        failService(KO_ERR_NO_MEMORY, text);
        return 0;
    }
    if (bytes > INT32_MAX) {
        swprintf(text, HOST_ERROR_CAPACITY,
                 L"kobmp: a picture of %ld x %ld pixels takes more than the 2 GiB an image holds",
                 (long)request->width, (long)request->height);
        failService(KO_ERR_NO_MEMORY, text);
        return 0;
    }
    return 1;
}

int32_t sizeImage(const koImageSize* request) {
    LoadTarget* target = (LoadTarget*)request->image;
    const int pixelBytes = bytesPerPixel(request->format);
    int64_t bytes;
    if (target == NULL || target->image.hostReserved != LOAD_TARGET_MARK || pixelBytes == 0 ||
        request->width < 0 || request->height < 0) {
        failService(KO_ERR_INVALID_ARGUMENT, L"kobmp (Python host): cannot size that image");
        return 0;
    }
    bytes = (int64_t)request->width * request->height * pixelBytes;
    if (!target->fill) {
        if (!acceptable(target, request, bytes)) return 0;
        target->asked = 1;
        target->askedFormat = request->format;
        target->askedWidth = request->width;
        target->askedHeight = request->height;
        return 0; /* the probe ends the load here */
    }
    /* A fill takes exactly what the probe found: a source that changed in between (a
     * buffer another thread writes into) is refused rather than overrun. */
    if (request->format != target->askedFormat || request->width != target->askedWidth ||
        request->height != target->askedHeight || bytes != target->bufferLength) {
        failService(KO_ERR_INVALID_ARGUMENT,
                    L"kobmp: the file changed while it was being read; nothing was decoded");
        return 0;
    }
    target->image.pixels = bytes > 0 ? target->buffer : NULL;
    target->image.bufferSize = (int32_t)bytes;
    target->image.format = request->format;
    target->image.width = request->width;
    target->image.height = request->height;
    target->image.bytesPerLine = request->width * pixelBytes;
    return 1;
}
