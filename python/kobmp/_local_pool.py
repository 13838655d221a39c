# SPDX-License-Identifier: MIT
"""The batch's local pool: worker processes that each take the next job as soon as they
are free, convert it, and send its result once its output is under its name.

The jobs are handed out through a small unnamed file of their numbers, 0 to N - 1, whose
one open file description every worker shares: a worker reads four bytes and has the
next number, and the shared offset gives each number to exactly one worker. Unlike a
lock, the file cannot be left held by a worker that is killed; its offset tells the
batch which jobs were taken; and truncating it stops the handing out, for Ctrl-C.

Each worker starts as soon as it is forked, while the batch forks the next, and
converts one file at a time.
"""
from __future__ import annotations

import ctypes
import multiprocessing
import os
import queue
import signal
import struct
import tempfile
import threading
from multiprocessing.connection import Connection
from multiprocessing.connection import wait as connection_wait
from typing import Any, Callable, List, Sequence, Tuple

RECORD = struct.Struct("<I")
# mallopt's parameters in the GNU C library's <malloc.h>.
M_TRIM_THRESHOLD, M_MMAP_THRESHOLD = -1, -3

# convert(job) -> result, once the job's output is under its name (or the job failed)
Convert = Callable[[Any], Any]


def _numbers(count: int) -> Any:
    """The unnamed file of the job numbers, read from its start."""
    numbers = tempfile.TemporaryFile(buffering=0)
    numbers.write(struct.pack(f"<{count}I", *range(count)))
    numbers.seek(0)
    return numbers


def _take(numbers: int) -> int:
    """The next job's number, or -1 when none is left to take."""
    record = os.read(numbers, RECORD.size)
    return RECORD.unpack(record)[0] if len(record) == RECORD.size else -1


def _keep_freed_memory() -> None:
    """A worker converts one picture after another, of like sizes. The GNU C library maps
    each large block afresh and unmaps it when it is freed, so that every picture's memory
    would be new pages, each first write a page fault; kept in the heap instead (blocks
    below its largest threshold, 32 MiB, and up to 128 MiB freed), one picture's memory
    serves the next. The worker ends with the batch, and its memory with it."""
    try:
        os.confstr("CS_GNU_LIBC_VERSION")
        mallopt = ctypes.CDLL(None).mallopt
    except (ValueError, OSError, AttributeError):
        return  # another C library: its own ways
    mallopt(M_MMAP_THRESHOLD, min(32 << 20, ctypes.sizeof(ctypes.c_long) << 22))
    mallopt(M_TRIM_THRESHOLD, 128 << 20)


def _work(jobs: Sequence[Any], numbers: Connection, results: Connection,
          convert: Convert) -> None:
    """A worker process: takes jobs until none is left, sending (number, result) as each
    file ends; None once every job it took is reported."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)  # Ctrl-C is the batch's
    _keep_freed_memory()
    while True:
        number = _take(numbers.fileno())
        if number < 0:
            break
        results.send((number, convert(jobs[number])))
    results.send(None)
    results.close()


def _receive(workers: dict, deliver: Callable[[Any], None]) -> None:
    """The results of the workers (each reader with its process), on a thread of the
    batch's process, until every worker has ended, cleanly or not; then None. A worker is
    joined as soon as it is done, while the others go on."""
    while workers:
        for reader in connection_wait(list(workers)):
            try:
                message = reader.recv()
            except (EOFError, OSError):  # the worker ended without its last word
                message = None
            if message is None:
                reader.close()
                workers.pop(reader).join()
            else:
                deliver(message)
    deliver(None)


def run(jobs: Sequence[Any], workers: int, convert: Convert,
        record: Callable[[int, Any], None]) -> Tuple[bool, List[int]]:
    """Runs the jobs on `workers` processes, calling record(number, result) on this thread
    as each file ends. Returns whether the batch ran to its end (False after Ctrl-C), and
    the numbers of the jobs that have no result: taken by a worker that ended before it
    reported them, or never taken because every worker had ended. After Ctrl-C, jobs not
    taken are neither; the files in hand finish first, and a second Ctrl-C abandons them.
    """
    context = multiprocessing.get_context()
    numbers = _numbers(len(jobs))
    shared = Connection(os.dup(numbers.fileno()), writable=False)  # passed to each worker
    workers_by_reader = {}
    processes = []
    reported = [False] * len(jobs)
    try:
        for n in range(workers):
            reader, writer = context.Pipe(duplex=False)
            process = context.Process(target=_work, name=f"kobmp-batch-{n + 1}", daemon=True,
                                      args=(jobs, shared, writer, convert))
            process.start()
            writer.close()  # the worker's end: it closes when the worker ends
            workers_by_reader[reader] = process
            processes.append(process)
        shared.close()
        messages: "queue.SimpleQueue[Any]" = queue.SimpleQueue()
        receiver = threading.Thread(target=_receive, args=(workers_by_reader, messages.put),
                                    daemon=True)
        receiver.start()
        interrupted = False
        while True:
            try:
                message = messages.get()
                if message is None:
                    break
                reported[message[0]] = True
                record(*message)
            except KeyboardInterrupt:
                if interrupted:
                    raise
                interrupted = True
                os.ftruncate(numbers.fileno(), 0)  # no worker takes another job
        receiver.join()  # it has joined every worker
        taken = os.lseek(numbers.fileno(), 0, os.SEEK_CUR) // RECORD.size
        unfinished = [n for n in range(len(jobs))
                      if not reported[n] and (n < taken or not interrupted)]
        return not interrupted, unfinished
    finally:
        for process in processes:
            if process.is_alive():  # a second Ctrl-C: the files in hand are abandoned
                process.terminate()
                process.join()
        numbers.close()
        if not shared.closed:
            shared.close()
