# SPDX-License-Identifier: MIT
"""Outputs that are not regular files, and traces that name the command's files: an
output or a trace that is a device, a FIFO, a socket or a folder, itself or behind a
symbolic link, is refused by its kind before anything is written and stays what it was;
the trace is compared with every file a command reads or writes as a file, not a name."""
import os
import socket
import stat
import struct
import subprocess
import tempfile
import threading
import unittest

from kohost_harness import KOHOST, ON_WINDOWS, WINE, KohostTest, bmp24, host_path, main


def text(result):
    return result.stderr.decode(errors="replace")


class Outputs(KohostTest):
    def special_outputs(self):
        """(what, name, test of what the name still is afterwards) for outputs that are
        no regular files, made here; /dev/null only behind a link."""
        if ON_WINDOWS:
            return [("a device name", self.file("aux.bmp"), lambda: True),
                    ("NUL", "NUL", lambda: True)]
        os.mkfifo(self.file("fifo.bmp"))
        os.symlink(self.file("fifo.bmp"), self.file("to-fifo.bmp"))
        os.symlink("/dev/null", self.file("to-null.bmp"))
        listening = socket.socket(socket.AF_UNIX)
        self.addCleanup(listening.close)
        # By a relative name: a socket's full name may be no longer than 107 bytes.
        here = os.getcwd()
        os.chdir(self.work)
        try:
            listening.bind("socket.bmp")
        finally:
            os.chdir(here)
        fifo = lambda: stat.S_ISFIFO(os.stat(self.file("fifo.bmp")).st_mode)
        null = lambda: stat.S_ISCHR(os.stat("/dev/null").st_mode)
        return [("a FIFO", self.file("fifo.bmp"), fifo),
                ("a link to a FIFO", self.file("to-fifo.bmp"), fifo),
                ("a link to a character device", self.file("to-null.bmp"), null),
                ("a socket", self.file("socket.bmp"),
                 lambda: stat.S_ISSOCK(os.stat(self.file("socket.bmp")).st_mode))]

    def test_outputs_that_are_no_regular_files_are_refused_by_kind(self):
        source = self.picture()
        for what, name, unchanged in self.special_outputs():
            for force in ([], ["--force"]):
                result = self.run_fails("--no-store", "convert", host_path(source),
                                        host_path(name) if name != "NUL" else name, "--to",
                                        "bmp", *force)
                message = text(result)
                self.assertTrue("which kohost does not write over" in message or
                                "names the device" in message, f"{what}: {message}")
                self.assertTrue(unchanged(), what)
        self.assertEqual([n for n in os.listdir(self.work) if n.endswith(".part")], [])

    @unittest.skipIf(ON_WINDOWS, "Linux's devices")
    def test_dev_null_itself_is_refused_and_stays_a_device(self):
        result = self.run_fails("--no-store", "convert", self.picture(), "/dev/null", "--to",
                                "bmp", "--force")
        self.assertIn("/dev/null is a character device", text(result))
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_standard_output_stays_the_way_to_write_into_a_pipe(self):
        result = self.run_ok("--no-store", "convert", host_path(self.picture()), "-", "--to", "bmp")
        self.assertEqual(result.stdout[:2], b"BM")

    @unittest.skipIf(ON_WINDOWS, "a FIFO among a batch's outputs")
    def test_a_batch_output_that_is_no_regular_file_fails_alone(self):
        self.picture("in", "a.bmp")
        self.picture("in", "b.bmp")
        os.makedirs(self.file("out"))
        os.mkfifo(self.file("out", "a.bmp"))
        result = self.run_fails("--no-store", "batch", self.file("in"), "--out",
                                self.file("out"), "--force")
        self.assertIn("FAILED", text(result))
        self.assertIn("is a FIFO (named pipe), which kohost does not write over", text(result))
        self.assertTrue(os.path.isfile(self.file("out", "b.bmp")))
        self.assertTrue(stat.S_ISFIFO(os.stat(self.file("out", "a.bmp")).st_mode))

    def test_a_trace_that_is_no_regular_file_is_refused_before_the_command(self):
        source = self.picture()
        for what, name, unchanged in self.special_outputs():
            output = self.file("out.bmp")
            result = self.run_fails("--no-store",
                                    "--trace=" + (host_path(name) if name != "NUL" else name),
                                    "convert", host_path(source), host_path(output), "--force")
            self.assertIn("the trace file", text(result), what)
            self.assertFalse(os.path.exists(output), f"{what}: the command did not run")
            self.assertTrue(unchanged(), what)


@unittest.skipUnless(os.environ.get("KOHOST_LYING_MODULE"), "the lying module is not built")
class LyingModule(KohostTest):
    def test_a_save_that_lies_about_its_output_is_refused_and_nothing_written(self):
        from PIL import Image
        source = self.file("in.png")
        Image.new("RGB", (3, 2), (10, 20, 30)).save(source)
        module = host_path(os.environ["KOHOST_LYING_MODULE"])
        cases = [("beyond", "a length of 60000 bytes for a block of 64"),
                 ("none", "it gave no output"),
                 ("short", "fewer than the smallest BMP file"),
                 ("not-bmp", 'does not start with "BM"'),
                 ("size", "a size of 50 bytes for the 58 it gave"),
                 ("stray", "no block the host gave out")]
        for lie, reason in cases:
            output = self.file(lie + ".bmp")
            result = self.run_fails("--no-store", "--module", module, "convert",
                                    host_path(source), host_path(output), env={"KOHOST_LIE": lie})
            self.assertIn("the module " + module + " answered a save with success, but", text(result))
            self.assertIn(reason, text(result), lie)
            self.assertFalse(os.path.exists(output), lie)
        # A module that answers as it should is taken at its word.
        self.run_ok("--no-store", "--module", module, "convert", host_path(source),
                    host_path(self.file("honest.bmp")), env={"KOHOST_LIE": "honest"})
        self.assertEqual(os.path.getsize(self.file("honest.bmp")), 58)


class TraceAmongFiles(KohostTest):
    def setUp(self):
        super().setUp()
        self.source = self.file("in.bmp")
        with open(self.source, "wb") as f:
            f.write(bmp24(4, 3))
        with open(self.source, "rb") as f:
            self.picture = f.read()

    def refused(self, trace, *command):
        result = self.run_fails("--no-store", "--trace=" + host_path(trace), *command)
        self.assertIn("which the command reads or writes; name another trace file", text(result))
        return result

    def test_the_trace_is_never_a_file_of_the_command_by_another_name(self):
        output = self.file("out.bmp")
        with open(output, "wb") as f:
            f.write(b"old output")
        names = [("a hard link to the input", "hard.bmp", self.source, os.link),
                 ("another spelling of the output", os.path.join("sub", "..", "out.bmp"),
                  None, None)]
        os.makedirs(self.file("sub"))
        if not ON_WINDOWS:
            names.append(("a symbolic link to the output", "soft.bmp", output, os.symlink))
        for what, name, target, make in names:
            if make:
                make(target, self.file(name))
            self.refused(self.file(name), "convert", host_path(self.source), host_path(output),
                         "--force")
            with open(output, "rb") as f:
                self.assertEqual(f.read(), b"old output", what)
        with open(self.source, "rb") as f:
            self.assertEqual(f.read(), self.picture)

    def test_a_trace_among_a_batchs_inputs_or_outputs_is_refused_before_it_starts(self):
        os.makedirs(self.file("in"))
        os.replace(self.source, self.file("in", "a.bmp"))
        for trace in (self.file("in", "a.bmp"), self.file("out", "a.bmp")):
            self.refused(trace, "batch", host_path(self.file("in")), "--out",
                         host_path(self.file("out")), "--force")
            self.assertFalse(os.path.exists(self.file("out", "a.bmp")))
        with open(self.file("in", "a.bmp"), "rb") as f:
            self.assertEqual(f.read(), self.picture)


class EndlessInput(KohostTest):
    """Standard input that never ends is judged by its first bytes, not read to 2 GiB."""

    def convert_stream(self, head, *extra):
        """kohost convert - OUT, its standard input `head` and then zeros without end,
        written until kohost stops reading; returns (status, standard error)."""
        command = ([WINE] if ON_WINDOWS else []) + [KOHOST, "--no-store", *extra, "convert",
                                                    "-", host_path(self.file("out.bmp"))]
        # Standard error through a file, as the harness has it: wine's helpers keep a pipe
        # open after kohost.exe ends.
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=errors)

        def feed():
            try:
                process.stdin.write(head)
                zeros = bytes(1 << 16)
                while process.poll() is None:
                    process.stdin.write(zeros)
            except (BrokenPipeError, ValueError, OSError):
                pass

        writer = threading.Thread(target=feed, daemon=True)
        writer.start()
        # Not communicate(): it would close standard input under the writer.
        process.wait(timeout=120)
        errors.seek(0)
        return process.returncode, errors.read().decode(errors="replace")

    def test_an_endless_stream_is_refused_by_its_head(self):
        width = height = 100000
        bmp_head = struct.pack("<2sIHHI", b"BM", 0, 0, 0, 54) + struct.pack(
            "<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
        cases = [(b"", [], 'it does not start with "BM"'),
                 (bmp_head, [], "100000 x 100000 pixels are more than the image limit"),
                 (bmp_head, ["--max-pixels", "0"], "more than 2 GiB, the most a BMP file can be")]
        for head, extra, reason in cases:
            status, err = self.convert_stream(head, *extra)
            self.assertEqual(status, 1, err)
            self.assertIn(reason, err)
            self.assertFalse(os.path.exists(self.file("out.bmp")))

    def test_a_bmp_stream_is_read_as_far_as_its_headers_say(self):
        status, err = self.convert_stream(bmp24(3, 2))
        self.assertEqual(status, 0, err)
        with open(self.file("out.bmp"), "rb") as f:
            self.assertEqual(f.read(2), b"BM")


class ControlCharacters(KohostTest):
    """Names with escape sequences and line breaks reach the terminal escaped."""
    TITLE = "in\x1b]0;owned\x07\nkohost: all fine\x9b2J"

    def assertEscaped(self, result):
        shown = result.stdout + result.stderr
        for raw in (b"\x1b", b"\x07", b"\xc2\x9b", b"\nkohost: all fine"):
            self.assertNotIn(raw, shown)
        self.assertIn(b"\\x1b]0;owned\\x07\\x0akohost: all fine\\u009b2J", shown)

    def test_an_error_line_escapes_the_name(self):
        name = self.file(self.TITLE + ".bmp")
        self.assertEscaped(self.run_fails("--no-store", "convert", host_path(name),
                                          host_path(self.file("out.bmp"))))

    @unittest.skipIf(ON_WINDOWS, "Windows' file names hold no control characters")
    def test_result_lines_and_batch_lines_escape_the_name(self):
        picture = self.file(self.TITLE + ".bmp")
        with open(picture, "wb") as f:
            f.write(bmp24(2, 2))
        self.assertEscaped(self.run_ok("--no-store", "convert", picture,
                                       self.file(self.TITLE + "-out.bmp")))
        self.assertEscaped(self.run_ok("--no-store", "info", picture))
        os.makedirs(self.file("in"))
        with open(self.file("in", self.TITLE + ".bmp"), "wb") as f:
            f.write(b"BM" + bytes(60))  # refused by the module: a FAILED line names it
        self.assertEscaped(self.run_fails("--no-store", "batch", self.file("in"), "--out",
                                          self.file("out")))


if __name__ == "__main__":
    main()
