/* SPDX-License-Identifier: MIT */
/* Preloaded into kohost by its tests (LD_PRELOAD): a flush of a folder fails with EIO, as
 * on a disk that has started to fail, while files flush as ever. */
#define _GNU_SOURCE
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

static int isFolder(int descriptor) {
    struct stat status;
    return fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}

int fsync(int descriptor) {
    if (isFolder(descriptor)) {
        errno = EIO;
        return -1;
    }
    return fdatasync(descriptor);
}
