# SPDX-License-Identifier: MIT
"""What kohost says, and that it says it the same way everywhere: why a file cannot be
opened, the input before the output, a BMP cut short, options without their values,
Windows' device names and wildcards, a full disk, JSON Lines for any file name, and
one spelling of each pixel format."""
import json
import os
import re
import struct

from PIL import Image

from kohost_harness import ON_WINDOWS, KohostTest, bmp24, host_path, kohost, main, text, without_root_powers


class WhyAFileCannotBeRead(KohostTest):
    def test_a_missing_or_unreadable_input_is_named_with_the_reason(self):
        missing = host_path(self.file("missing.png"))
        locked = self.write("locked.png", bmp24(2, 2))
        os.chmod(locked, 0)
        self.addCleanup(os.chmod, locked, 0o600)
        cases = [(missing, "file not found" if ON_WINDOWS else "no such file or directory")]
        # Under wine a server opens the files, with all of root's powers.
        if not (ON_WINDOWS and os.geteuid() == 0):
            cases.append((host_path(locked), "access denied" if ON_WINDOWS else "permission denied"))
        for name, reason in cases:
            with self.subTest(reason):
                why = f"cannot open it: {reason}"
                result = self.run_fails("--no-store", "convert", name, host_path(self.file("o.bmp")),
                                        preexec_fn=without_root_powers)
                self.assertIn(f"kohost: {name}: {why}", text(result))
                if name != missing:  # a batch refuses a name that is no file before it starts
                    result = self.run_fails("--no-store", "batch", name, "--out",
                                            host_path(self.file("out")),
                                            preexec_fn=without_root_powers)
                    self.assertIn(f"FAILED {name}: {why}", text(result))
                report = json.loads(self.run_fails("info", "--json", name,
                                                   preexec_fn=without_root_powers).stdout)
                self.assertEqual(report, {"file": name, "error": why})

    def test_the_input_is_checked_before_the_output(self):
        existing = self.write("x.bmp", bmp24(2, 2))
        result = self.run_fails("--no-store", "convert", host_path(self.file("nothere.png")),
                                host_path(existing))
        self.assertIn("nothere.png: cannot open it:", text(result))
        self.assertNotIn("exists", text(result))


class BmpCutShort(KohostTest):
    def test_a_cut_bmp_gets_a_note_beside_the_modules_message(self):
        # 13 x 50 pixels of 24 bits: rows of 40 bytes after the 54 of the headers.
        whole = bmp24(13, 50)
        self.assertEqual(len(whole), 2054)
        source = host_path(self.write("cut.bmp", whole[:373]))
        note = "the file is cut short: 373 bytes, its header promises 2,054"
        module = "[kobmp] (0 < pixelpos/54/ <= length/373/) (error 4096)"
        converted = text(self.run_fails("--no-store", "convert", source,
                                        host_path(self.file("o.bmp"))))
        self.assertIn(f"the module refuses it: {module}; {note}", converted)
        info = text(self.run_fails("info", source))
        self.assertIn(f"refuses it: {module}", info)
        self.assertIn(f"note             {note}", info)


class Options(KohostTest):
    def test_an_option_without_its_value_is_named_as_given(self):
        source = host_path(self.write("in.bmp", bmp24(2, 2)))
        out = host_path(self.file("o.jpg"))
        for spelling in ("-q", "--quality"):
            result = self.run_fails("--no-store", "convert", source, out, spelling, status=2)
            self.assertIn(f"option {spelling} needs a value", text(result))


class WindowsNames(KohostTest):
    def test_device_names_are_refused_as_outputs_on_windows(self):
        source = host_path(self.write("in.bmp", bmp24(2, 2)))
        for name in ("aux.bmp", "COM1.bmp", "con.bmp", "NUL.bmp", "lpt3.old.bmp"):
            with self.subTest(name):
                result = kohost("--no-store", "convert", source, host_path(self.file(name)),
                                "--force")
                if ON_WINDOWS:
                    self.assertEqual(result.returncode, 1, text(result))
                    device = re.match(r"[a-z]+\d?", name, re.I).group(0).upper()
                    self.assertIn(f"names the device {device}", text(result))
                    self.assertNotIn("Windows error", text(result))
                else:  # names like any other
                    self.assertEqual(result.returncode, 0, text(result))
                    self.assertTrue(os.path.exists(self.file(name)))

    def test_a_wildcard_that_matches_nothing_says_so(self):
        if not ON_WINDOWS:
            self.skipTest("on Linux the shell expands wildcards")
        pattern = host_path(self.work) + "\\*.png"
        result = self.run_fails("--no-store", "convert", pattern, host_path(self.file("o.bmp")))
        self.assertIn(f"{pattern}: the wildcard matches no file", text(result))

    def test_help_shows_the_systems_paths(self):
        help_text = self.run_ok("batch", "--help").stdout.decode()
        separator = "\\" if ON_WINDOWS else "/"
        self.assertIn(f"kohost batch photos{separator} --out bmp{separator}", help_text)
        self.assertIn(f"in{separator}a{separator}b.png", help_text)
        overview = self.run_ok("--help").stdout.decode()
        self.assertEqual("~/.config" in overview, not ON_WINDOWS)


class FullDisk(KohostTest):
    def test_a_full_device_says_no_space_left(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        source = host_path(self.write("in.bmp", bmp24(40, 30)))
        with open("/dev/full", "wb") as full:
            result = kohost("--no-store", "convert", source, "-", "--to", "png", stdout=full)
        self.assertEqual(result.returncode, 1, text(result))
        self.assertIn("cannot write standard output: no space left", text(result))


class JsonLines(KohostTest):
    def test_every_line_is_json_whatever_the_name(self):
        if ON_WINDOWS:
            self.skipTest("Windows names are UTF-16 text, never bytes")
        names = [os.fsencode(self.work) + b"/latin1-\xe9.png", os.fsencode(self.work) + b"/ok.png"]
        for name in names:
            Image.new("RGB", (3, 2)).save(name.decode(errors="surrogateescape"), "PNG")
        result = self.run_ok("info", "--json", *(n.decode(errors="surrogateescape") for n in names))
        lines = result.stdout.split(b"\n")[:-1]
        self.assertEqual(len(lines), 2)
        for line, name in zip(lines, names):
            line.decode("utf-8")  # every line is UTF-8
            report = json.loads(line)
            self.assertEqual(os.fsencode(report["file"]), name)
        self.assertIn(b"latin1-\\udce9.png", lines[0])
        help_text = self.run_ok("info", "--help").stdout.decode()
        self.assertIn("JSON Lines", help_text)
        self.assertIn("\\udcXX", help_text)


class OneSpelling(KohostTest):
    """Each pixel format has one name in every line, and BMP inputs are named as the
    others are."""

    def test_lines_name_formats_one_way(self):
        sources = {"rgb.png": ("RGB", "rgb24"), "grey.png": ("L", "gray8"),
                   "alpha.png": ("RGBA", "rgba32")}
        for name, (mode, spelled) in sources.items():
            Image.new(mode, (3, 2)).save(self.file(name))
            for output in ("o.bmp", "o.png", "o.tif"):
                with self.subTest(name=name, output=output):
                    line = text(self.run_ok("--no-store", "convert", host_path(self.file(name)),
                                            host_path(self.file(output)), "--force"))
                    self.assertIn(f"(from PNG 3 x 2 {spelled}", line)
                    self.assertNotRegex(line, r"\b(RGB|RGBA|grey)\b")
        bmp = host_path(self.write("in.bmp", bmp24(3, 2)))
        line = text(self.run_ok("--no-store", "convert", bmp, host_path(self.file("b.bmp"))))
        self.assertIn("(from BMP 3 x 2 bgr24)", line)
        line = text(self.run_ok("load", bmp, host_path(self.file("b.png")), "--format", "rgb24"))
        self.assertIn("PNG rgb24", line)
        self.assertIn("(from BMP 3 x 2 rgb24", line)
        line = text(self.run_ok("--no-store", "convert", host_path(self.file("alpha.png")),
                                host_path(self.file("a.jpg"))))
        self.assertIn("JPEG rgb24 (alpha left out)", line)


if __name__ == "__main__":
    main()
