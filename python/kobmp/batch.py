# SPDX-License-Identifier: MIT
"""Many pictures converted at once: on a local process pool, or as tasks on a Dask cluster.

``convert(inputs, out_dir)`` converts files and the pictures in folders into ``out_dir``
as ``kohost batch`` does: each file goes through kohost's own conversion (the engine
that ``kobmp.convert`` calls), so its output is kohost's byte for byte and its message
kohost's line, warnings of the image libraries included.

Every output is written complete or not at all, so a failed file, a killed worker or an
interrupted batch leaves no half-written picture; a failed file fails alone, with its
message in the summary. On a cluster, a task lost with its worker is run again by Dask
and writes the same file once more, replacing the one it may have finished.
"""
from __future__ import annotations

import dataclasses
import os
import socket
import time
import uuid
from dataclasses import dataclass, field
from typing import Any, Callable, Iterable, List, Optional, Sequence, Tuple, Union, cast

from . import _engine, _files, _local_pool
from ._engine import ConvertError
from ._errors import BmpError

PathLike = Union[str, "os.PathLike[str]"]

# The pictures a folder gives, by their extensions, as kohost batch finds them.
READABLE_EXTENSIONS = (".bmp", ".dib", ".png", ".jpg", ".jpeg", ".gif", ".tif", ".tiff")
# Output types by the names --to takes.
OUTPUT_TYPES = {"bmp": "BMP", "dib": "BMP", "png": "PNG", "jpeg": "JPEG", "jpg": "JPEG",
                "tiff": "TIFF", "tif": "TIFF"}


@dataclass(frozen=True)
class Job:
    """One file to convert, with everything a worker needs."""

    index: int
    input: str
    output: str
    to: str
    rle: bool = False
    force24: bool = False
    quality: int = 90
    max_pixels: int = 0
    sync: bool = True  # the output flushed before it gets its name
    stop: str = ""  # on a cluster with a timeout: the name of the event that ends the batch


@dataclass
class FileResult:
    """What became of one input."""

    input: str
    output: str
    ok: bool = False
    skipped: bool = False  # the output existed and skip_existing left it alone
    message: str = ""  # what was written, or why not
    bytes_in: int = 0
    bytes_out: int = 0


@dataclass
class Summary:
    """A batch's outcome: counts, the failures with their messages, bytes and time."""

    total: int
    converted: int
    skipped: int
    failed: List[Tuple[str, str]]
    bytes_in: int
    bytes_out: int
    seconds: float
    workers: int
    interrupted: bool = False
    not_started: int = 0
    notes: List[str] = field(default_factory=list)  # subfolders left out without recursive
    results: List[FileResult] = field(default_factory=list)  # in the inputs' order
    # Output folders whose flush failed at the end, with why: their new names may not
    # survive a power cut, though the outputs are there.
    unflushed: List[Tuple[str, str]] = field(default_factory=list)

    @property
    def ok(self) -> bool:
        return not self.failed and not self.interrupted and not self.unflushed

    def __str__(self) -> str:
        line = (f"converted {self.converted} of {self.total} files in {self.seconds:.1f} s on "
                f"{self.workers} {'worker' if self.workers == 1 else 'workers'}: "
                f"{self.bytes_in / 1e6:.1f} MB in, {self.bytes_out / 1e6:.1f} MB out")
        if self.failed:
            line += f", {len(self.failed)} failed"
        if self.skipped:
            line += f", {self.skipped} skipped (already there)"
        if self.not_started:
            line += f", {self.not_started} not started"
        if self.unflushed:
            count = len(self.unflushed)
            line += f", {count} {'folder' if count == 1 else 'folders'} not flushed"
        return ("interrupted: " if self.interrupted else "") + line


# ---- Planning: inputs, outputs, what exists already ----


def _output_extension(to: str) -> str:
    name = to.lower().lstrip(".")
    if name not in OUTPUT_TYPES:
        raise ValueError(f"kobmp batch: unknown output type {to!r}; use one of bmp, png, jpeg, "
                         f"tiff")
    return "." + name


def _collect(inputs: Iterable[PathLike], recursive: bool,
             out_dir: str) -> Tuple[List[Tuple[str, str]], List[str]]:
    """(file, the folder it was found under, or '' for a file named) and the notes."""
    found: List[Tuple[str, str]] = []
    notes: List[str] = []
    for given in inputs:
        name = os.fspath(given)
        if os.path.isdir(name):
            pictures = []
            for folder, subfolders, files in os.walk(name):
                keep = []
                for sub in sorted(subfolders):
                    path = os.path.join(folder, sub)
                    if os.path.exists(out_dir) and os.path.samefile(path, out_dir):
                        continue  # a batch never converts its own outputs
                    if recursive:
                        keep.append(sub)
                    else:
                        notes.append(f"left out the folder {path}; give recursive=True (-r) to "
                                     f"convert the pictures in subfolders")
                subfolders[:] = keep
                pictures += [os.path.join(folder, f) for f in files
                             if f.lower().endswith(READABLE_EXTENSIONS)
                             and os.path.isfile(os.path.join(folder, f))]
            found += [(path, name) for path in sorted(pictures)]
        elif os.path.isfile(name):
            found.append((name, ""))
        elif os.path.exists(name):
            raise ValueError(f"kobmp batch: {name} is neither a file nor a folder")
        else:
            raise FileNotFoundError(f"kobmp batch: {name} does not exist")
    return found, notes


def plan(inputs: Iterable[PathLike], out_dir: PathLike, to: str = "bmp",
         recursive: bool = False) -> Tuple[List[Tuple[str, str]], List[str]]:
    """Each input with its output, ``OUT_DIR/<its place below its folder>/<name>.<to>``, and
    the notes on folders left out. Two inputs that would make one output are refused."""
    out_dir = os.fspath(out_dir)
    extension = _output_extension(to)
    found, notes = _collect(inputs, recursive, out_dir)
    claimed = {}
    pairs = []
    for path, root in found:
        place = os.path.relpath(path, root) if root else os.path.basename(path)
        output = os.path.join(out_dir, os.path.splitext(place)[0] + extension)
        if output in claimed:
            raise ValueError(f"kobmp batch: {path} and {claimed[output]} would both become "
                             f"{output}; convert them in separate batches")
        claimed[output] = path
        pairs.append((path, output))
    return pairs, notes


# ---- One file, in a worker ----


def in_words(error: BaseException, path: str) -> str:
    """An error's message as a batch line gives it: the file named once, at the start,
    and no codes or object names of Python's."""
    if isinstance(error, MemoryError):
        return f"{path}: out of memory"
    if isinstance(error, OSError) and not isinstance(error, BmpError) and error.strerror:
        text = error.strerror[:1].lower() + error.strerror[1:]
        if error.filename not in (None, path):
            text = f"{error.filename}: {text}"
    else:
        text = str(error) or type(error).__name__
    return text if text.startswith(path) else f"{path}: {text}"


def _stopped(job: Job) -> bool:
    """Whether the batch of a cluster task has run out of time."""
    if not job.stop:
        return False
    from distributed import Event

    return bool(Event(job.stop).is_set())


def _size(path: str) -> int:
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def convert_file(job: Job) -> FileResult:
    """Converts one file with kohost's conversion, its output written whole under a
    temporary name and then renamed; every failure comes back as the result's message.
    A task of a batch that ran out of time does not start."""
    result = FileResult(job.input, job.output)
    if _stopped(job):
        result.message = f"{job.input}: not started: the batch ran out of time"
        return result
    result.bytes_in = _size(job.input)
    try:
        # The batch checked at its start that the output was not there; a task run
        # again after its worker was lost replaces what the first run may have written.
        result.message = _engine._convert(
            job.input, job.output, to=job.to, quality=job.quality, rle=job.rle,
            force24=job.force24, palette_alpha=False, keep_orientation=False,
            keep_values=False, frame=None, force=True, skip_existing=False, sync=job.sync,
            max_pixels=job.max_pixels or None, more_flags=_engine.FOLDER_LATER)
        result.bytes_out = _size(job.output)
        result.ok = True
    except ConvertError as refusal:  # kohost's line, as kohost batch prints it
        result.message = refusal.message
    except Exception as error:  # one file's failure is that file's alone
        result.message = in_words(error, job.input)
    return result


# ---- Running the jobs ----

Progress = Callable[[FileResult, int, int], None]
Record = Callable[[Job, FileResult], None]


def _preload() -> None:
    """What every worker needs, opened once before the pool forks: the engine, on the
    module."""
    _engine._opened()


def _run_local(jobs: Sequence[Job], workers: int, record: Record) -> bool:
    """The jobs on the local pool; False when interrupted."""
    _preload()
    finished, unfinished = _local_pool.run(jobs, workers, convert_file,
                                           lambda n, result: record(jobs[n], result))
    for n in unfinished:
        record(jobs[n], FileResult(jobs[n].input, jobs[n].output,
                                   message=f"{jobs[n].input}: the worker process ended "
                                           f"unexpectedly"))
    return finished


def _identity(path: str) -> Optional[Tuple[int, int, int]]:
    try:
        found = os.stat(path)
    except OSError:
        return None
    return (found.st_dev, found.st_ino, found.st_mtime_ns)


def _settle(job: Job, result: Optional[FileResult], before: Optional[Tuple[int, int, int]],
            timeout: float) -> FileResult:
    """A file's outcome once a batch ran out of time, from the disk: converted when its
    output got its name in this batch, whatever its task said or did not say."""
    if result is not None and result.ok:
        return result
    if _identity(job.output) not in (None, before):
        return FileResult(job.input, job.output, ok=True,
                          message=f"{job.output}: written as the batch ran out of time "
                                  f"({timeout} s)")
    if result is not None and "ran out of time" not in result.message:
        return result
    return FileResult(job.input, job.output,
                      message=f"{job.input}: not converted within {timeout} s")


def _run_cluster(client: Any, jobs: Sequence[Job], timeout: Optional[float],
                 record: Record) -> bool:
    """The jobs as Dask tasks; False when interrupted. A result is released once it is
    in, so that a worker lost later does not make Dask run its task again.

    When the time is up, the tasks not started are cancelled and the others told to
    stop (an event on the scheduler): each in hand finishes, giving its output its name
    only if it still may. Once they are all done each file is settled against the disk,
    so that no output appears after the batch returns."""
    from distributed import Event, wait

    batch = uuid.uuid4().hex
    stop = f"kobmp-batch-{batch}-stop" if timeout is not None else ""
    before = {job.index: _identity(job.output) for job in jobs} if stop else {}
    futures = {client.submit(convert_file, dataclasses.replace(job, stop=stop),
                             key=f"kobmp-batch-{batch}-{job.index}", pure=False): job
               for job in jobs}
    pending = set(futures)
    deadline = None if timeout is None else time.monotonic() + timeout
    try:
        while pending:
            left = None if deadline is None else max(0.0, deadline - time.monotonic())
            try:
                done, pending = wait(pending, timeout=left, return_when="FIRST_COMPLETED")
            except TimeoutError:
                break
            for future in done:
                job = futures[future]
                record(job, _task_result(job, future))
                future.release()
    except KeyboardInterrupt:
        client.cancel(list(pending))
        return False
    if pending:
        assert timeout is not None
        Event(stop, client=client).set()
        running = {key for keys in client.processing().values() for key in keys}
        waiting = [future for future in pending if future.key not in running]
        client.cancel(waiting)
        in_hand = [future for future in pending if future.key in running]
        # A task in hand ends with its file: at worst a lost worker's, which Dask runs again.
        finished = wait(in_hand, timeout=max(60.0, timeout)).done if in_hand else set()
        for future in pending:
            job = futures[future]
            result = _task_result(job, future) if future in finished else None
            record(job, _settle(job, result, before[job.index], timeout))
            future.release()
    return True


def _task_result(job: Job, future: Any) -> FileResult:
    try:
        return cast(FileResult, future.result())
    except Exception as error:  # the task itself failed, or its workers died
        return FileResult(job.input, job.output,
                          message=f"{job.input}: {type(error).__name__}: {error}")


def _prepare(pairs: Sequence[Tuple[str, str]], options: dict, replace: bool,
             skip_existing: bool) -> Tuple[List[Job], List[Optional[FileResult]]]:
    """The jobs to run, and the results of the files decided before any work."""
    jobs: List[Job] = []
    results: List[Optional[FileResult]] = [None] * len(pairs)
    for index, (path, output) in enumerate(pairs):
        if os.path.lexists(output) and not replace:
            results[index] = (FileResult(path, output, skipped=True,
                                         message=f"{output} exists; skipped")
                              if skip_existing else
                              FileResult(path, output, message=f"{path}: {output} exists; give "
                                                               f"replace=True (--force) to "
                                                               f"replace it"))
            continue
        jobs.append(Job(index, path, output, **options))
    return jobs, results


def _flush_folders(folders: Sequence[str], out_dir: str) -> List[Tuple[str, str]]:
    """Flushes the output folders, and those between them and ``out_dir`` that the batch
    may have made, so that the outputs' names last; the folders that failed, with why."""
    root = os.path.abspath(out_dir)
    every = {root}
    for folder in folders:
        while folder != root and folder not in every and os.path.dirname(folder) != folder:
            every.add(folder)
            folder = os.path.dirname(folder)
    failed = []
    for folder in sorted(every):
        try:
            _files.sync_folder(folder)
        except OSError as error:
            why = in_words(error, folder)[len(folder) + 2:]
            failed.append((folder, f"cannot flush the folder: {why}; the names of its new "
                                   f"outputs may not survive a power cut"))
    return failed


def _remove_stale_temporaries(folder: str) -> None:
    """Temporaries that a process of this machine, killed outright, left behind."""
    try:
        names = os.listdir(folder)
    except OSError:
        return
    for name in names:
        if not (name.startswith(".") and name.endswith(".part") and ".kobmp-" in name):
            continue
        try:
            pid = int(name.rsplit(".kobmp-", 1)[1].split("-")[0])
            os.kill(pid, 0)
        except ProcessLookupError:
            try:
                os.unlink(os.path.join(folder, name))
            except OSError:
                pass
        except (ValueError, IndexError, PermissionError):
            pass


def _workers_share_this_machine(client: Any) -> bool:
    """Whether every worker of the cluster runs on the machine of this process."""
    try:
        names = client.run(socket.gethostname)
    except Exception:  # a worker that cannot answer may be elsewhere
        return False
    return all(name == socket.gethostname() for name in names.values())


def convert(inputs: Union[PathLike, Iterable[PathLike]], out_dir: PathLike, client: Any = None,
            to: str = "bmp", rle: bool = False, *, force24: bool = False,
            recursive: bool = False, replace: bool = False, skip_existing: bool = False,
            workers: Optional[int] = None, quality: int = 90, timeout: Optional[float] = None,
            progress: Optional[Progress] = None, sync: bool = True) -> Summary:
    """Converts pictures into ``out_dir`` and returns a ``Summary``.

    ``inputs``: files, and folders whose pictures (``.bmp``, ``.dib``, ``.png``, ``.jpg``,
    ``.jpeg``, ``.gif``, ``.tif``, ``.tiff``) are converted; with ``recursive`` those of the
    folders below too, the tree mirrored under ``out_dir``. A file's type comes from its
    content, never its name; each is converted by kohost's own conversion, as ``kohost
    batch`` converts it (``kobmp.convert``). ``to``: ``"bmp"``, ``"png"``, ``"jpeg"`` or
    ``"tiff"`` (``quality`` for JPEG); the output is the input's name with that extension.
    ``rle`` and ``force24`` are kohost's ``--rle`` and ``--force24``.

    With no ``client``, the files are converted on a local pool of ``workers`` processes
    (default: one per core); with a ``distributed.Client``, as tasks on its cluster,
    whose workers must see the same files under the same paths. ``timeout`` bounds a
    cluster run in seconds: then the files not started are cancelled, those in hand
    finish, and each file is settled against the disk: converted when its output got
    its name, else failed; no output appears after ``convert`` returns. ``progress(result,
    done, total)`` is called as each file ends, and for each file settled.

    An existing output fails its file unless ``replace`` (replace it) or
    ``skip_existing`` (leave it, as done by an earlier run). Ctrl-C stops a local batch
    from starting new files and finishes those in hand; the summary says so.

    Every output is written without a name, flushed to the disk, then given its name, and
    the output folders are flushed at the end, so that after a crash or a power cut an
    output that exists is complete; a folder whose flush fails is in the summary's
    ``unflushed``, and the summary is not ``ok``. ``sync=False`` leaves the flushes out, for outputs
    that need no such safety: faster, and while the system runs each output is still
    complete or absent, but a crash may leave an output incomplete under its name.
    """
    if replace and skip_existing:
        raise ValueError("kobmp batch: give replace (replace outputs) or skip_existing (keep "
                         "them), not both")
    if workers is not None and (isinstance(workers, bool) or not isinstance(workers, int)):
        raise TypeError(f"kobmp batch: workers is a number of processes or None, not "
                        f"{workers!r}")
    if workers is not None and workers < 1:
        raise ValueError(f"kobmp batch: workers is at least 1 (None: one per core), not "
                         f"{workers}")
    if isinstance(inputs, (str, os.PathLike)):
        inputs = [inputs]
    import kobmp

    start = time.perf_counter()
    out_dir = os.fspath(out_dir)
    pairs, notes = plan(inputs, out_dir, to, recursive)
    options = {"to": to, "rle": bool(rle), "force24": bool(force24), "quality": int(quality),
               "max_pixels": kobmp.MAX_PIXELS or 0, "sync": bool(sync)}
    jobs, results = _prepare(pairs, options, replace, skip_existing)
    folders = sorted({os.path.dirname(os.path.abspath(job.output)) for job in jobs})
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
        if client is None:
            _remove_stale_temporaries(folder)
    done = [0]

    def record(job: Job, result: FileResult) -> None:
        results[job.index] = result
        done[0] += 1
        if progress is not None:
            progress(result, done[0], len(jobs))

    # The largest inputs first, so that no worker is left with a large one at the end.
    jobs.sort(key=lambda job: -os.path.getsize(job.input))
    if client is None:
        count = max(1, min(workers or os.cpu_count() or 1, len(jobs)))
        finished = _run_local(jobs, count, record) if jobs else True
    else:
        count = len(client.scheduler_info().get("workers", {}))
        finished = _run_cluster(client, jobs, timeout, record) if jobs else True
        # A worker killed outright leaves its temporary behind. Whether its writer is
        # gone can be told only on the writer's machine: so the sweep runs where every
        # worker runs on this one, once every task of the batch has ended.
        if jobs and _workers_share_this_machine(client):
            for folder in folders:
                _remove_stale_temporaries(folder)
    unflushed = _flush_folders(folders, out_dir) if sync else []
    kept = [r for r in results if r is not None]
    return Summary(
        total=len(pairs), converted=sum(r.ok for r in kept), skipped=sum(r.skipped for r in kept),
        failed=[(r.input, r.message) for r in kept if not r.ok and not r.skipped],
        bytes_in=sum(r.bytes_in for r in kept), bytes_out=sum(r.bytes_out for r in kept),
        seconds=time.perf_counter() - start, workers=count, interrupted=not finished,
        not_started=sum(r is None for r in results), notes=notes, results=kept,
        unflushed=unflushed)
