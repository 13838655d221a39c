# SPDX-License-Identifier: MIT
"""python3 -m kobmp batch IN... --out DIR [--scheduler ADDRESS] [options]

Converts pictures as kobmp.batch.convert does, on a local process pool or, with
--scheduler, on the Dask cluster of that scheduler. A progress bar on a terminal, one
line per file otherwise; a summary at the end. Exit status 0, 1 when any file failed, 2
for a wrong command line, 130 when interrupted.
"""
from __future__ import annotations

import argparse
import signal
import sys
import time
from typing import List, Optional

from . import batch


class ProgressBar:
    """A bar redrawn in place on a terminal; otherwise one line per file. Failures are
    always printed, with their messages."""

    def __init__(self, stream, quiet: bool) -> None:
        self.stream = stream
        self.terminal = stream.isatty()
        self.quiet = quiet
        self.drawn = 0.0

    def __call__(self, result: batch.FileResult, done: int, total: int) -> None:
        if not result.ok and not result.skipped:
            self.clear()
            print(f"FAILED {result.message}", file=self.stream)
        elif not self.quiet and not self.terminal:
            line = f"{result.output}: {result.message}" if result.ok else result.message
            print(line, file=self.stream)
        if self.terminal and not self.quiet:
            now = time.monotonic()
            if done == total or now - self.drawn > 0.1:
                self.drawn = now
                filled = int(30 * done / max(total, 1))
                self.stream.write(f"\r[{'#' * filled}{'.' * (30 - filled)}] {done}/{total}")
                self.stream.flush()

    def clear(self) -> None:
        if self.terminal and not self.quiet and self.drawn:
            self.stream.write("\r" + " " * 50 + "\r")

    def end(self) -> None:
        if self.terminal and not self.quiet and self.drawn:
            self.stream.write("\n")


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python3 -m kobmp", description=__doc__.split("\n\n")[1])
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser("batch", help="convert many pictures",
                              description="Convert pictures into --out DIR with kohost "
                                          "batch's own conversion: the same files.")
    run.add_argument("inputs", nargs="+", metavar="IN", help="files, and folders of pictures")
    run.add_argument("--out", required=True, metavar="DIR", help="the output folder")
    run.add_argument("--scheduler", metavar="ADDRESS",
                     help="a Dask scheduler (tcp://HOST:PORT): run on its cluster")
    run.add_argument("-r", "--recursive", action="store_true",
                     help="also the pictures in subfolders, mirroring the tree under --out")
    run.add_argument("-j", "--jobs", type=int, metavar="N",
                     help="processes of the local pool (default: one per core)")
    run.add_argument("--to", default="bmp", choices=sorted(batch.OUTPUT_TYPES),
                     help="the output type (default bmp)")
    run.add_argument("-q", "--quality", type=int, default=90, help="JPEG quality (default 90)")
    run.add_argument("--rle", action="store_true", help="try RLE4 and RLE8")
    run.add_argument("--force24", action="store_true", help="always 24 or 32 bits")
    exists = run.add_mutually_exclusive_group()
    exists.add_argument("--force", action="store_true", help="replace existing outputs")
    exists.add_argument("--skip-existing", action="store_true",
                        help="leave existing outputs alone, as done by an earlier run")
    run.add_argument("--no-sync", dest="sync", action="store_false",
                     help="do not flush each output to the disk before it gets its name: "
                          "faster, but after a crash or a power cut an output may be "
                          "incomplete")
    run.add_argument("--timeout", type=float, metavar="SECONDS",
                     help="on a cluster: stop then, settling each file against the disk")
    run.add_argument("--quiet", action="store_true", help="print errors and the summary only")
    return parser


def _stop_on_terminate() -> None:
    """SIGTERM stops a batch as Ctrl-C does: the files in hand are finished."""

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupt)


def main(argv: Optional[List[str]] = None) -> int:
    options = _parser().parse_args(argv)
    _stop_on_terminate()
    if options.jobs is not None and not 1 <= options.jobs <= 256:
        print("kobmp batch: -j takes a number of processes from 1 to 256", file=sys.stderr)
        return 2
    if not 1 <= options.quality <= 100:
        print("kobmp batch: -q takes a JPEG quality from 1 to 100", file=sys.stderr)
        return 2
    client = None
    if options.scheduler:
        from distributed import Client

        client = Client(options.scheduler, timeout="10s")
    bar = ProgressBar(sys.stderr if sys.stderr.isatty() else sys.stdout, options.quiet)
    try:
        summary = batch.convert(options.inputs, options.out, client, to=options.to,
                                rle=options.rle, force24=options.force24,
                                recursive=options.recursive, replace=options.force,
                                skip_existing=options.skip_existing, workers=options.jobs,
                                quality=options.quality, timeout=options.timeout, progress=bar,
                                sync=options.sync)
    except (ValueError, OSError) as error:
        print(str(error), file=sys.stderr)
        return 2
    except KeyboardInterrupt:  # a second one, while the files in hand were finishing
        bar.end()
        print("kobmp batch: stopped", file=sys.stderr)
        return 130
    finally:
        if client is not None:
            client.close()
    bar.end()
    for folder, why in summary.unflushed:
        print(f"FAILED {folder}: {why}", file=bar.stream)
    if not options.quiet:
        for note in summary.notes:
            print(f"kobmp batch: note: {note}", file=sys.stderr)
    print(summary, file=sys.stderr if bar.stream is sys.stderr else sys.stdout)
    if summary.interrupted:
        print(f"kobmp batch: interrupted; {summary.not_started} files were not started (run it "
              f"again with --skip-existing to finish)", file=sys.stderr)
        return 130
    if summary.total == 0:
        print("kobmp batch: no pictures to convert", file=sys.stderr)
    return 0 if summary.ok else 1


if __name__ == "__main__":
    sys.exit(main())
