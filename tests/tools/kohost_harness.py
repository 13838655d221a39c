# SPDX-License-Identifier: MIT
"""Runs kohost as a process, as a person does, natively or (for kohost.exe) under wine.

Each kohost_*_test.py script is a unittest module; CTest runs it with
  KOHOST       the kohost program
  KOHOST_WINE  the wine runner (scripts/wine-run.sh) when kohost is a Windows program
  KOHOST_WORK  a scratch folder of the test's own
  KOHOST_SAMPLES  the repository's sample pictures
  KOHOST_MANUAL   kohost's manual, doc/kohost.md
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

KOHOST = os.environ.get("KOHOST", "kohost")
WINE = os.environ.get("KOHOST_WINE", "")
WORK = os.environ.get("KOHOST_WORK") or tempfile.mkdtemp(prefix="kohost-test-")
SAMPLES = os.environ.get("KOHOST_SAMPLES", "")
ON_WINDOWS = bool(WINE)


def host_path(path):
    """A path as kohost sees it: unchanged on Linux, on wine's Z: drive on Windows."""
    path = os.path.abspath(str(path))
    return "Z:" + path.replace("/", "\\") if ON_WINDOWS else path


def kohost(*args, stdin=None, env=None, timeout=300, cwd=None, stdout=None,
           preexec_fn=None):
    """Runs kohost with ARGS (paths already given through host_path where needed).
    Returns the CompletedProcess with stdout and stderr as bytes; with `stdout` (an open
    file) standard output goes there instead."""
    command = ([WINE] if ON_WINDOWS else []) + [KOHOST] + [str(a) for a in args]
    environment = dict(os.environ)
    if env:
        environment.update(env)
    run = (command, stdin, environment, timeout, cwd, stdout, preexec_fn)
    result = _run(*run)
    if ON_WINDOWS and result.returncode == 1 and not result.stdout and not result.stderr:
        # kohost says why whenever it fails; status 1 with no word at all is wine failing
        # to start the program, seen about once in a few hundred starts on a loaded
        # machine. One more start tells the two apart.
        result = _run(*run)
    if ON_WINDOWS and b"wine: Unhandled" in result.stderr:
        # A crash, which wine may end with status 0 when it is in one of kohost.exe's
        # threads; no status that a test expects of kohost.
        result.returncode = -1
    return result


def without_root_powers():
    """A preexec_fn under which a process run as root meets file permissions as others
    do: it drops the capabilities that pass them by (CAP_DAC_OVERRIDE and
    CAP_DAC_READ_SEARCH) from its bounding set, which its program then keeps. Not
    root: nothing to drop."""
    if os.geteuid() != 0:
        return
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    for capability in (1, 2):
        if libc.prctl(24, capability, 0, 0, 0) != 0:  # PR_CAPBSET_DROP
            raise OSError(ctypes.get_errno(), "cannot drop a capability")


def _run(command, stdin, environment, timeout, cwd, stdout=None, preexec_fn=None):
    # Output goes through files, not pipes: the helper processes that wine starts beside
    # kohost.exe inherit its standard handles and live on for seconds after it exits, so
    # reading a pipe to its end would wait for them on every call.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        result = subprocess.run(command, input=stdin, stdout=stdout or out, stderr=err,
                                env=environment, timeout=timeout, cwd=cwd,
                                preexec_fn=preexec_fn)
        out.seek(0)
        err.seek(0)
        result.stdout, result.stderr = out.read(), err.read()
    return result


class KohostTest(unittest.TestCase):
    """A test case with a fresh scratch folder, self.work, for each test."""

    def setUp(self):
        name = self.id().rsplit(".", 2)[-2:]
        self.work = os.path.join(WORK, "-".join(name))
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)

    def file(self, *parts):
        return os.path.join(self.work, *parts)

    def write(self, name, data):
        """Writes DATA to NAME in the scratch folder (an absolute NAME as it is), making the
        folders on its way; returns its path."""
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def save(self, image, name, **options):
        """Saves a Pillow IMAGE as NAME in the scratch folder with Pillow's OPTIONS."""
        path = self.file(name)
        image.save(path, **options)
        return path

    def picture(self, *parts, data=None):
        """A small BMP (or DATA) at PARTS in the scratch folder, in.bmp without them."""
        data = bmp24(4, 3) if data is None else data
        return self.write(os.path.join(*parts or ("in.bmp",)), data)

    def outputs(self, folder="out"):
        """The files below FOLDER (in the scratch folder unless absolute), as sorted
        relative paths with forward slashes."""
        folder = self.file(folder)
        found = []
        for root, _, files in os.walk(folder):
            found += [os.path.relpath(os.path.join(root, f), folder) for f in files]
        return sorted(f.replace(os.sep, "/") for f in found)

    def convert(self, source, target, *options, status=0):
        """kohost --no-store convert SOURCE TARGET OPTIONS, SOURCE and TARGET as local paths;
        it must end with STATUS. Returns the CompletedProcess."""
        args = ("--no-store", "convert", host_path(source), host_path(target)) + options
        if status == 0:
            return self.run_ok(*args)
        return self.run_fails(*args, status=status)

    def run_ok(self, *args, **kwargs):
        result = kohost(*args, **kwargs)
        self.assertEqual(result.returncode, 0,
                         f"kohost {' '.join(map(str, args))} failed:\n"
                         f"{result.stdout.decode(errors='replace')}"
                         f"{result.stderr.decode(errors='replace')}")
        return result

    def run_fails(self, *args, status=1, **kwargs):
        result = kohost(*args, **kwargs)
        self.assertEqual(result.returncode, status,
                         f"kohost {' '.join(map(str, args))} gave {result.returncode}:\n"
                         f"{result.stdout.decode(errors='replace')}"
                         f"{result.stderr.decode(errors='replace')}")
        return result


def text(result):
    """What a kohost run said on both of its streams."""
    return (result.stdout + result.stderr).decode(errors="replace")


def main():
    unittest.main(module="__main__", verbosity=1, argv=[sys.argv[0]] + sys.argv[1:])


def bmp24(width, height, pixel=lambda x, y: (x * 40 % 256, y * 60 % 256, 128)):
    """The bytes of an uncompressed 24-bit BMP; pixel(x, y) gives (r, g, b), y = 0 at the top."""
    import struct
    stride = (width * 3 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(height)):  # stored bottom-up
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54) + header + rows
