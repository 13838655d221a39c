# SPDX-License-Identifier: MIT
"""Writing a file so that it is complete or absent: never half-written under its name.

On Linux a new file is written without a name (O_TMPFILE) and linked into place once its
contents are on the disk, so a process killed meanwhile leaves nothing behind. A file
that replaces another, and every file where the file system has no unnamed files, goes
through a temporary name beside it, ``.NAME.kobmp-PID-N.part``, renamed into place.
``PendingFile`` splits a write in two: the contents, their writeback started at once,
then (on another thread, while the writer goes on) the flush and the name.
"""
from __future__ import annotations

import errno
import itertools
import os
import stat
from typing import Any, Optional, Union

from . import _host
from ._errors import INVALID_ARGUMENT, BmpError

PathLike = Union[str, "os.PathLike[str]"]

_serial = itertools.count()


def _write_all(fd: int, data: Any) -> None:
    view = memoryview(data).cast("B")
    while view:
        written = os.write(fd, view)
        view = view[written:]


def _temporary_name(path: str) -> str:
    folder, name = os.path.split(path)
    return os.path.join(folder, f".{name}.kobmp-{os.getpid()}-{next(_serial)}.part")


def _keep_mode(fd: int, path: str) -> None:
    """A replaced file keeps its permission bits; a new one follows the umask."""
    try:
        os.fchmod(fd, stat.S_IMODE(os.stat(path).st_mode))
    except FileNotFoundError:
        pass


def _unnamed(folder: str) -> int:
    """An unnamed file in `folder`, or -1 where the system or the file system has none."""
    flag = getattr(os, "O_TMPFILE", 0)
    if not flag or not os.path.isdir("/proc/self/fd"):
        return -1
    try:
        return os.open(folder, flag | os.O_WRONLY | os.O_CLOEXEC, 0o666)
    except OSError as error:
        if error.errno in (errno.EOPNOTSUPP, errno.EISDIR, errno.EINVAL):
            return -1
        raise


def _flush(fd: int) -> None:
    """The file's contents on the disk, with what reading them back needs."""
    (getattr(os, "fdatasync", None) or os.fsync)(fd)


def _link_unnamed(fd: int, path: str) -> None:
    """Gives the unnamed file `fd` its name: a link to what its /proc entry points at
    (linkat with AT_SYMLINK_FOLLOW, which os.link asks for once a folder is given)."""
    descriptors = os.open("/proc/self/fd", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.link(str(fd), path, src_dir_fd=descriptors, follow_symlinks=True)
    finally:
        os.close(descriptors)


def kind_of(mode: int) -> str:
    """What a file that is not a regular one is, in kohost's words."""
    if stat.S_ISFIFO(mode):
        return "a FIFO (named pipe)"
    if stat.S_ISCHR(mode):
        return "a character device"
    if stat.S_ISBLK(mode):
        return "a block device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "not a regular file"


def output_target(path: PathLike) -> str:
    """Where a file written as `path` goes: the file its symbolic links end at, so that a
    link stays and the file it points to is replaced. Outputs are regular files or do not
    exist yet: a folder, a device, a FIFO or a socket is refused by its kind before
    anything is written, and so is a link to nothing."""
    given = os.path.abspath(os.fspath(path))
    target = os.path.realpath(given)
    try:
        mode = os.stat(target).st_mode
    except FileNotFoundError:
        if target != given and os.path.lexists(given):
            raise FileNotFoundError(
                errno.ENOENT, f"kobmp: {given} is a symbolic link to {target}, which does not "
                f"exist; remove the link or name another output") from None
        return target
    if stat.S_ISDIR(mode):
        raise IsADirectoryError(errno.EISDIR, f"kobmp: {given} is a folder; name the output file")
    if not stat.S_ISREG(mode):
        raise BmpError(INVALID_ARGUMENT, f"kobmp: cannot write {given}: it is {kind_of(mode)}; "
                       f"a BMP file is written only as a new or a regular file")
    return target


class PendingFile:
    """A file whose contents are written, their writeback started, that has no name yet:
    ``finish`` flushes it and gives it its name, ``discard`` drops it. In between it holds
    an open file and no copy of the contents, so that the thread that wrote it can go on
    with other work while the disk takes them.
    """

    def __init__(self, path: PathLike, data: Any, *, replace: bool) -> None:
        self.path = output_target(path)
        self.replace = replace
        self.length = memoryview(data).nbytes
        self._temporary: Optional[str] = None
        self._fd = -1
        if not (replace and os.path.lexists(self.path)):
            self._fd = _unnamed(os.path.dirname(self.path))
        try:
            if self._fd < 0:
                temporary = _temporary_name(self.path)
                self._fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC,
                                   0o666)
                self._temporary = temporary
                if replace:
                    _keep_mode(self._fd, self.path)
            _write_all(self._fd, data)
            _host.start_writeback(self._fd)
        except BaseException:
            self.discard()
            raise

    def finish(self, sync: bool = True) -> None:
        """Flushes the contents (unless `sync` is False), then gives the file its name,
        replacing an existing file only with `replace` (else ``FileExistsError``). The
        file is closed either way; on a failure nothing of it is left."""
        try:
            if sync:
                _flush(self._fd)
            if self._temporary is None:
                try:
                    _link_unnamed(self._fd, self.path)
                except FileExistsError:
                    if not self.replace:
                        raise
                    # The name appeared meanwhile: the file replaces it through a
                    # temporary name, as a rename replaces atomically and a link does not.
                    temporary = _temporary_name(self.path)
                    _link_unnamed(self._fd, temporary)
                    self._temporary = temporary
            fd, self._fd = self._fd, -1
            os.close(fd)
            if self._temporary is not None:
                if self.replace:
                    os.replace(self._temporary, self.path)
                else:
                    os.link(self._temporary, self.path)  # refuses an existing file
                    os.unlink(self._temporary)
                self._temporary = None
        except BaseException:
            self.discard()
            raise

    def discard(self) -> None:
        """Drops the file: nothing of it is left, under any name."""
        if self._fd >= 0:
            fd, self._fd = self._fd, -1
            os.close(fd)
        if self._temporary is not None:
            try:
                os.unlink(self._temporary)
            except FileNotFoundError:
                pass
            self._temporary = None


def write_file(path: PathLike, data: Any, *, replace: bool, sync: bool = True) -> None:
    """Writes `data` (any buffer) to `path`, complete or not at all.

    `replace`: an existing file is replaced (keeping its permission bits); without it,
    an existing file is left alone and ``FileExistsError`` raised. `sync`: the contents
    reach the disk before the file gets its name; the folder is flushed by the caller
    (``sync_folder``), once for many files.
    """
    PendingFile(path, data, replace=replace).finish(sync)


def sync_folder(folder: PathLike) -> None:
    """Makes the names given in `folder` last: its entries reach the disk. Raises
    ``OSError`` when the folder cannot be flushed (a failing disk). On Windows renames are
    written through, and there is nothing to flush."""
    if os.name == "nt":
        return
    fd = os.open(os.fspath(folder), os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
