"""Writing a file so that it is complete or absent: never half-written under its name.

On Linux a new file is written without a name (O_TMPFILE) and linked into place once its
contents are on the disk, so a process killed meanwhile leaves nothing behind. A file
that replaces another, and every file where the file system has no unnamed files, goes
through a temporary name beside it, ``.NAME.kobmp-PID-N.part``, renamed into place.
"""
from __future__ import annotations

import errno
import itertools
import os
import stat
from typing import Any, Union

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


def _through_temporary(path: str, data: Any, replace: bool, sync: bool) -> None:
    temporary = _temporary_name(path)
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
    try:
        try:
            if replace:
                _keep_mode(fd, path)
            _write_all(fd, data)
            if sync:
                os.fsync(fd)
        finally:
            os.close(fd)
        if replace:
            os.replace(temporary, path)
        else:
            os.link(temporary, path)  # refuses an existing file, unlike a rename
            os.unlink(temporary)
    except BaseException:
        try:
            os.unlink(temporary)
        except FileNotFoundError:
            pass
        raise


def _link_unnamed(fd: int, path: str) -> None:
    """Gives the unnamed file `fd` its name: a link to what its /proc entry points at
    (linkat with AT_SYMLINK_FOLLOW, which os.link asks for once a folder is given)."""
    descriptors = os.open("/proc/self/fd", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.link(str(fd), path, src_dir_fd=descriptors, follow_symlinks=True)
    finally:
        os.close(descriptors)


def write_file(path: PathLike, data: Any, *, replace: bool, sync: bool = True) -> None:
    """Writes `data` (any buffer) to `path`, complete or not at all.

    `replace`: an existing file is replaced (keeping its permission bits); without it,
    an existing file is left alone and ``FileExistsError`` raised. `sync`: the contents
    reach the disk before the file gets its name; the folder is flushed by the caller
    (``sync_folder``), once for many files.
    """
    path = os.path.abspath(os.fspath(path))
    if replace and os.path.lexists(path):
        _through_temporary(path, data, replace, sync)
        return
    fd = _unnamed(os.path.dirname(path))
    if fd < 0:
        _through_temporary(path, data, replace, sync)
        return
    try:
        _write_all(fd, data)
        if sync:
            os.fsync(fd)
        try:
            _link_unnamed(fd, path)
        except FileExistsError:
            if not replace:
                raise
            _through_temporary(path, data, replace, sync)  # appeared meanwhile
    finally:
        os.close(fd)


def sync_folder(folder: PathLike) -> None:
    """Makes the names given in `folder` last: its entries reach the disk."""
    try:
        fd = os.open(os.fspath(folder), os.O_RDONLY | getattr(os, "O_DIRECTORY", 0))
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)
