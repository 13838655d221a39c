# SPDX-License-Identifier: MIT
"""kohost --trace shows the module's calls to the host, on standard error or in a file,
and the file is written as outputs are."""
import os
import re

from kohost_harness import ON_WINDOWS, KohostTest, bmp24, host_path, main

CALL = re.compile(r"^ko_call\(0x[0-9A-F]+, 0x[0-9A-F]{8}\) .* -> -?\d+$")


class Trace(KohostTest):
    def picture(self):
        return super().picture(data=bmp24(5, 3))

    def test_trace_lists_each_call_on_standard_error(self):
        result = self.run_ok("--no-store", "--trace", "convert", host_path(self.picture()),
                             host_path(self.file("out.bmp")))
        lines = result.stderr.decode().splitlines()
        self.assertTrue(lines)
        for line in lines:
            self.assertRegex(line, CALL)
        text = "\n".join(lines)
        # A load sizes the image, a save asks for a memory block; both succeed.
        self.assertIn("ko_call(0xFFFF1104, 0x1104000B) image size format=7 width=5 height=3 -> 1",
                      text)
        self.assertRegex(text, r"ko_call\(0x0, 0x10020000\) memory alloc size=\d+ -> 1")
        self.assertNotIn("ko_call", result.stdout.decode())

    def test_trace_to_a_file_shows_the_report_of_a_refused_file(self):
        bad, trace = self.file("bad.bmp"), self.file("trace.txt")
        with open(bad, "wb") as f:
            f.write(b"XY" + bytes(64))  # no picture of any type: the module is asked
        result = self.run_fails("--no-store", "--trace=" + host_path(trace), "convert",
                                host_path(bad), host_path(self.file("out.bmp")))
        self.assertNotIn("ko_call", result.stderr.decode())
        with open(trace) as f:
            text = f.read()
        self.assertIn("ko_call(0x0, 0x10010002) error report wide code=4096", text)

    def test_without_trace_nothing_is_logged(self):
        result = self.run_ok("--no-store", "convert", host_path(self.picture()),
                             host_path(self.file("out.bmp")))
        self.assertNotIn("ko_call", result.stderr.decode() + result.stdout.decode())

    def test_help_names_the_option(self):
        self.assertIn("--trace[=FILE]", self.run_ok("--help").stdout.decode())

    def test_an_unwritable_trace_file_fails_the_run(self):
        trace = self.file("no-such-folder", "trace.txt")
        result = self.run_fails("--no-store", "--trace=" + host_path(trace), "describe")
        self.assertIn("cannot write the trace", result.stderr.decode())


    def test_the_trace_file_follows_the_rules_of_outputs(self):
        source = self.picture()
        with open(source, "rb") as f:
            picture = f.read()
        trace = self.file("trace.txt")
        with open(trace, "w") as f:
            f.write("earlier notes\n")

        def convert(trace_file, *extra):
            return self.run_fails("--no-store", "--trace=" + host_path(trace_file), "convert",
                                  host_path(source), host_path(self.file("out.bmp")), "--force",
                                  *extra)

        # Never a file the command reads or writes, --force or not.
        for named in (source, self.file("out.bmp")):
            message = convert(named).stderr.decode()
            self.assertIn("which the command reads or writes; name another trace file", message)
        with open(source, "rb") as f:
            self.assertEqual(f.read(), picture)
        # An existing file only with --force; a command without --force cannot replace one.
        result = self.run_fails("--no-store", "--trace=" + host_path(trace), "convert",
                                host_path(source), host_path(self.file("other.bmp")))
        self.assertIn("trace.txt exists; give --force to replace it", result.stderr.decode())
        self.assertFalse(os.path.exists(self.file("other.bmp")))
        result = self.run_fails("--no-store", "--trace=" + host_path(trace), "info",
                                host_path(source))
        self.assertIn("trace.txt exists; name another trace file", result.stderr.decode())
        with open(trace) as f:
            self.assertEqual(f.read(), "earlier notes\n")
        # With --force it is replaced by a new file renamed into place, not rewritten.
        before = os.stat(trace).st_ino
        self.run_ok("--no-store", "--trace=" + host_path(trace), "convert", host_path(source),
                    host_path(self.file("out.bmp")), "--force")
        with open(trace) as f:
            self.assertIn("ko_call(", f.read())
        if not ON_WINDOWS:
            self.assertNotEqual(os.stat(trace).st_ino, before)
        self.assertEqual([n for n in os.listdir(self.work) if n.endswith(".part")], [])


if __name__ == "__main__":
    main()
