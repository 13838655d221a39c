# SPDX-License-Identifier: MIT
"""kohost behaves as people expect of a command-line converter: --version, --quiet,
recursive and resumed batches, info --json, and messages that name the mistake."""
import json
import os
import re
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from kohost_harness import (KOHOST, ON_WINDOWS, WINE, KohostTest, bmp24, host_path,
                            main, text)


# The project's one version, as the top-level CMakeLists.txt writes it.
with open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")) as cmake:
    VERSION = re.search(r"project\(kobmp VERSION ([0-9.]+)", cmake.read()).group(1)


def patched(data, *fields):
    """`data` with little-endian fields (offset, struct format, value) written over it."""
    data = bytearray(data)
    for offset, form, value in fields:
        struct.pack_into("<" + form, data, offset, value)
    return bytes(data)


def os2_bitmap():
    """A 4 x 4 24-bit OS/2 bitmap: a 12-byte header with 16-bit sizes; its pixels start
    where a 40-byte header would hold the depth, which then reads as 0x55D7."""
    rows = bytes([0x10, 0x20, 0xD7, 0x55] * 3) * 4
    header = struct.pack("<IHHHH", 12, 4, 4, 1, 24)
    return struct.pack("<2sIHHI", b"BM", 26 + len(rows), 0, 0, 26) + header + rows


def png(path, size=(5, 4)):
    from PIL import Image
    Image.new("RGB", size, (200, 30, 90)).save(path)


class Version(KohostTest):
    def test_prints_kohosts_and_the_loaded_modules_version(self):
        lines = self.run_ok("--version").stdout.decode().splitlines()
        self.assertEqual(lines[0], "kohost " + VERSION)
        self.assertTrue(lines[1].startswith(f"module {VERSION} ("), lines)
        self.assertIn("kobmp", lines[2])

    def test_names_a_module_it_cannot_load(self):
        missing = host_path(self.file("missing.so"))
        result = self.run_fails("--version", "--module", missing)
        self.assertIn("kohost " + VERSION, result.stdout.decode())
        self.assertIn("cannot load the module", result.stderr.decode())


class Quiet(KohostTest):
    def setUp(self):
        super().setUp()
        self.write(os.path.join("in", "a.bmp"), bmp24(4, 3))
        self.write(os.path.join("in", "b.bmp"), bmp24(5, 2))

    def test_a_convert_prints_nothing(self):
        result = self.run_ok("--quiet", "--no-store", "convert", host_path(self.file("in", "a.bmp")),
                             host_path(self.file("a.bmp")))
        self.assertEqual(result.stdout + result.stderr, b"")
        self.assertTrue(os.path.exists(self.file("a.bmp")))

    def test_a_batch_prints_nothing_even_given_after_the_command(self):
        result = self.run_ok("--no-store", "batch", host_path(self.file("in")), "--out",
                             host_path(self.file("out")), "--quiet")
        self.assertEqual(result.stdout + result.stderr, b"")
        self.assertEqual(sorted(os.listdir(self.file("out"))), ["a.bmp", "b.bmp"])

    def test_errors_still_show(self):
        self.write("bad.bmp", b"")
        result = self.run_fails("--quiet", "--no-store", "convert", host_path(self.file("bad.bmp")),
                                host_path(self.file("x.bmp")))
        self.assertEqual(result.stdout, b"")
        self.assertIn("[kobmp] (error 22)", result.stderr.decode())


class Batch(KohostTest):
    def make_tree(self):
        self.write(os.path.join("in", "top.bmp"), bmp24(3, 3))
        self.write(os.path.join("in", "a", "one.bmp"), bmp24(4, 2))
        self.write(os.path.join("in", "a", "b", "two.bmp"), bmp24(2, 5))
        return host_path(self.file("in"))

    def test_recursive_batch_mirrors_the_tree(self):
        tree = self.make_tree()
        result = self.run_ok("--no-store", "batch", "-r", tree, "--out", host_path(self.file("out")))
        self.assertEqual(self.outputs(self.file("out")), ["a/b/two.bmp", "a/one.bmp", "top.bmp"])
        self.assertIn("converted 3 of 3 files", result.stdout.decode())

    def test_without_r_a_subfolder_is_named_in_a_note(self):
        tree = self.make_tree()
        result = self.run_ok("--no-store", "batch", tree, "--out", host_path(self.file("out")))
        self.assertEqual(self.outputs(self.file("out")), ["top.bmp"])
        self.assertRegex(result.stderr.decode(), r"note: left out the folder .*a; give -r")
        self.assertIn("converted 1 of 1 file in", result.stdout.decode())
        self.assertIn("on 1 thread:", result.stdout.decode())

    def test_an_output_folder_inside_the_input_is_not_converted_again(self):
        tree = self.make_tree()
        out = host_path(self.file("in", "out"))
        self.run_ok("--no-store", "batch", "-r", tree, "--out", out)
        again = self.run_ok("--no-store", "batch", "-r", tree, "--out", out, "--skip-existing")
        self.assertIn("converted 0 of 3 files", again.stdout.decode())
        self.assertEqual(self.outputs(self.file("in", "out")), ["a/b/two.bmp", "a/one.bmp", "top.bmp"])

    def test_skip_existing_leaves_finished_outputs_alone(self):
        tree = self.make_tree()
        out = host_path(self.file("out"))
        self.run_ok("--no-store", "batch", "-r", tree, "--out", out, "-j", "2")
        os.remove(self.file("out", "a", "one.bmp"))
        self.write(os.path.join("out", "top.bmp"), b"left alone")
        result = self.run_ok("--no-store", "batch", "-r", tree, "--out", out, "--skip-existing")
        summary = result.stdout.decode().splitlines()[-1]
        self.assertIn("converted 1 of 3 files", summary)
        self.assertIn("2 skipped", summary)
        self.assertNotIn("failed", summary)
        with open(self.file("out", "top.bmp"), "rb") as f:
            self.assertEqual(f.read(), b"left alone")
        self.assertTrue(os.path.exists(self.file("out", "a", "one.bmp")))

    def test_without_skip_existing_a_second_batch_fails_on_each_file(self):
        tree = self.make_tree()
        out = host_path(self.file("out"))
        self.run_ok("--no-store", "batch", tree, "--out", out)
        result = self.run_fails("--no-store", "batch", tree, "--out", out)
        self.assertIn("exists; give --force", result.stderr.decode())

    def test_force_and_skip_existing_together_are_refused(self):
        tree = self.make_tree()
        result = self.run_fails("--no-store", "batch", tree, "--out", host_path(self.file("out")),
                                "--force", "--skip-existing", status=2)
        self.assertIn("not both", result.stderr.decode())

    def test_to_names_the_outputs_type(self):
        tree = self.make_tree()
        self.run_ok("--no-store", "batch", tree, "--out", host_path(self.file("out")), "--to", "dib")
        self.assertEqual(self.outputs(self.file("out")), ["top.dib"])
        # The type as an extension names the outputs the same way, not "top..tif".
        self.run_ok("--no-store", "batch", tree, "--out", host_path(self.file("tif")), "--to", ".TIF")
        self.assertEqual(self.outputs(self.file("tif")), ["top.tif"])
        self.run_ok("--no-store", "batch", "-r", tree, "--out", host_path(self.file("png")), "--to", "png")
        self.assertEqual(self.outputs(self.file("png")), ["a/b/two.png", "a/one.png", "top.png"])
        from PIL import Image
        with Image.open(self.file("png", "a", "b", "two.png")) as picture:
            self.assertEqual((picture.format, picture.size), ("PNG", (2, 5)))
        result = self.run_fails("--no-store", "batch", tree, "--out", host_path(self.file("o2")),
                                "--to", "webp", status=2)
        self.assertIn("--to webp", result.stderr.decode())

    def test_an_interrupted_batch_says_so_and_resumes_with_skip_existing(self):
        big = bmp24(700, 700, lambda x, y: (x % 256, y % 256, (x * y) % 256))
        for i in range(120):
            self.write(os.path.join("in", f"p{i:03}.bmp"), big)
        out = self.file("out")
        # Under wine, SIGINT reaches kohost.exe as Ctrl-C.
        command = ([WINE] if ON_WINDOWS else []) + [KOHOST, "--no-store", "batch",
                                                    host_path(self.file("in")), "--out", host_path(out), "-j", "1"]
        # Output through files: wine's helper processes keep a pipe open after kohost.exe ends.
        with tempfile.TemporaryFile() as out_file, tempfile.TemporaryFile() as err_file:
            process = subprocess.Popen(command, stdout=out_file, stderr=err_file)
            for _ in range(400):
                if os.path.isdir(out) and any(f.endswith(".bmp") for f in os.listdir(out)):
                    break
                time.sleep(0.02)
            process.send_signal(signal.SIGINT)
            process.wait(timeout=120)
            out_file.seek(0)
            err_file.seek(0)
            stdout, stderr = out_file.read(), err_file.read()
        self.assertEqual(process.returncode, 130, stderr.decode())
        summary = stdout.decode().splitlines()[-1]
        self.assertTrue(summary.startswith("interrupted: converted "), summary)
        self.assertIn("not started", summary)
        self.assertIn("--skip-existing", stderr.decode())
        done = len([f for f in os.listdir(out) if f.endswith(".bmp")])
        result = self.run_ok("--no-store", "batch", host_path(self.file("in")), "--out", host_path(out),
                             "--skip-existing")
        summary = result.stdout.decode().splitlines()[-1]
        self.assertIn(f"converted {120 - done} of 120 files", summary)
        self.assertIn(f"{done} skipped", summary)


class InfoJson(KohostTest):
    def test_one_object_per_file(self):
        self.write("good.bmp", bmp24(3, 2))
        self.write("topdown.bmp", patched(bmp24(3, 2), (22, "i", -2)))
        png(self.file("pic.png"), (7, 6))
        names = [self.file(n) for n in ("good.bmp", "topdown.bmp", "pic.png", "missing.bmp")]
        # The classic load, which refuses the top-down file, so that a refusal is shown too.
        result = self.run_fails("--classic-load", "info", "--json", *map(host_path, names))
        objects = [json.loads(line) for line in result.stdout.decode().splitlines()]
        self.assertEqual(len(objects), 4)
        good, topdown, picture, missing = objects

        self.assertEqual(good["type"], "BMP")
        self.assertEqual(good["bytes"], os.path.getsize(names[0]))
        self.assertEqual(good["header"]["biBitCount"], 24)
        self.assertEqual(good["header"]["biWidth"], 3)
        self.assertEqual(good["module"], {"loads": True, "width": 3, "height": 2, "format": "bgr24",
                                          "xPelsPerMeter": 2835, "yPelsPerMeter": 2835})
        self.assertNotIn("note", good)

        self.assertEqual(topdown["header"]["biHeight"], -2)
        self.assertEqual(topdown["module"], {"loads": False, "error": 4096,
                                             "message": "[kobmp] (height=-2)"})
        self.assertIn("top-down", topdown["note"])

        self.assertEqual(picture, {"file": host_path(names[2]), "bytes": os.path.getsize(names[2]),
                                   "type": "PNG", "width": 7, "height": 6, "bitDepth": 8,
                                   "colourType": "RGB", "frames": 1, "orientation": 1,
                                   "xPelsPerMeter": 0, "yPelsPerMeter": 0})
        self.assertIn("cannot open", missing["error"])

    def test_other_types_give_their_type_and_size(self):
        from PIL import Image
        names = []
        for kind, extension in (("GIF", "gif"), ("JPEG", "jpg"), ("TIFF", "tif")):
            names.append(self.file("pic." + extension))
            Image.new("RGB", (6, 3), (10, 200, 30)).save(names[-1], kind)
        self.write("pic.webp", b"RIFF\x10\0\0\0WEBPVP8 " + bytes(40))
        names.append(self.file("pic.webp"))
        result = self.run_fails("info", "--json", *map(host_path, names))
        objects = [json.loads(line) for line in result.stdout.decode().splitlines()]
        self.assertEqual([(o["type"], o.get("width"), o.get("height")) for o in objects],
                         [("GIF", 6, 3), ("JPEG", 6, 3), ("TIFF", 6, 3), ("WebP", None, None)])
        self.assertNotIn("header", objects[3])
        self.assertIn("kohost reads BMP, PNG, JPEG, GIF and TIFF", objects[3]["note"])
        plain = self.run_fails("info", host_path(names[3])).stdout.decode()
        self.assertIn("type             WebP", plain)
        self.assertNotIn("bfType", plain)

    def test_names_are_escaped(self):
        # Windows names hold backslashes, and may not hold quotes.
        name = self.file("a name.bmp" if ON_WINDOWS else 'a "quoted" name.bmp')
        self.write(name, bmp24(1, 1))
        result = self.run_ok("info", "--json", host_path(name))
        self.assertEqual(json.loads(result.stdout)["file"], host_path(name))


class Messages(KohostTest):
    """Each mistake a person makes is named in the message."""

    def test_a_folder_as_input(self):
        os.makedirs(self.file("emptydir"))
        message = text(self.convert(self.file("emptydir"), self.file("x.bmp"), status=1))
        self.assertIn("is a folder, not a picture file", message)
        self.assertNotIn("2 GiB", message)

    def test_a_folder_as_output(self):
        self.write("in.bmp", bmp24(2, 2))
        os.makedirs(self.file("out"))
        message = text(self.convert(self.file("in.bmp"), self.file("out"), status=1))
        self.assertIn("is a folder; name the output file, such as", message)
        self.assertIn("in.bmp", message.split("such as")[1])

    def test_a_folder_as_the_output_of_load_even_with_force(self):
        self.write("in.bmp", bmp24(2, 2))
        os.makedirs(self.file("out.png"))
        result = self.run_fails("load", host_path(self.file("in.bmp")), host_path(self.file("out.png")),
                                "--force")
        self.assertIn("is a folder; name the output file", result.stderr.decode())
        self.assertTrue(os.path.isdir(self.file("out.png")))

    def test_an_extra_argument_and_unknown_options(self):
        self.write("in.bmp", bmp24(2, 2))
        source, target = host_path(self.file("in.bmp")), host_path(self.file("out.bmp"))
        for args, expected in [((source, target, "extra"), "unexpected argument 'extra'"),
                               ((source,), "give INPUT and OUTPUT"),
                               ((source, target, "-x"), "unknown option -x"),
                               ((source, target, "-r"), "unknown option -r"),
                               ((source, target, "--colour"), "unknown option --colour")]:
            with self.subTest(args=args):
                self.assertIn(expected, text(self.run_fails("--no-store", "convert", *args, status=2)))
        self.assertFalse(os.path.exists(self.file("out.bmp")))

    def test_batch_names_an_input_that_does_not_exist(self):
        result = self.run_fails("--no-store", "batch", host_path(self.file("nothing")), "--out",
                                host_path(self.file("out")), status=2)
        self.assertIn("does not exist", result.stderr.decode())

    def test_short_and_refused_files_say_what_they_are(self):
        base = bmp24(3, 2)
        cases = [
            ("empty.bmp", b"", "[kobmp] (error 22)", "it is an empty file"),
            ("short.bmp", b"BM" + bytes(8), "[kobmp] (error 22)", "a file of 10 bytes, too short"),
            ("os2.bmp", os2_bitmap(), "[kobmp] (biBitCount=21975;", "an OS/2 bitmap (12-byte header)"),
            ("topdown.bmp", patched(base, (22, "i", -2)), "[kobmp] (height=-2)", "top-down"),
            ("bitfields.bmp", patched(base, (30, "I", 3)), "[kobmp] (biCompression=3;",
             "bit-field masks (compression 3)"),
            ("two-bit.bmp", patched(base, (28, "H", 2)), "[kobmp] (biBitCount=2;", "2 bits per pixel"),
            ("jpeg-inside.bmp", patched(base, (28, "H", 0), (30, "I", 4)), "[kobmp] (biBitCount=0;",
             "a JPEG picture inside a BMP file"),
            ("png-inside.bmp", patched(base, (28, "H", 0), (30, "I", 5)), "[kobmp] (biBitCount=0;",
             "a PNG picture inside a BMP file"),
        ]
        for name, data, _, _ in cases:
            self.write(name, data)
        # One run for all: each file's part starts with its name. The classic load refuses
        # the kinds that only the load of every kind reads (kohost_kinds_test.py).
        report = self.run_fails("--classic-load", "info",
                                *(host_path(self.file(c[0])) for c in cases)).stdout.decode()
        parts = report.split(host_path(self.work))[1:]
        self.assertEqual(len(parts), len(cases), report)
        for index, ((name, _, module_message, note), info) in enumerate(zip(cases, parts)):
            with self.subTest(name=name):
                self.assertIn(name + ":", info.splitlines()[0])
                refused = [l for l in info.splitlines() if "refuses it:" in l]
                self.assertEqual(len(refused), 1, info)
                self.assertIn(module_message, refused[0])
                notes = [l for l in info.splitlines() if l.startswith("  note ")]
                self.assertEqual(len(notes), 1, info)
                self.assertIn(note, notes[0])
                if index >= 2:  # the kinds of file the module refuses by design
                    self.assertIn("which the module does not read", notes[0])
                message = text(self.run_fails("--no-store", "--classic-load", "convert",
                                              host_path(self.file(name)),
                                              host_path(self.file("out.bmp"))))
                self.assertIn(module_message, message)
                self.assertIn(note, message)

    def test_a_loadable_file_gets_no_note(self):
        self.write("good.bmp", bmp24(3, 2))
        info = self.run_ok("info", host_path(self.file("good.bmp"))).stdout.decode()
        self.assertIn("loads it as 3 x 2", info)
        self.assertNotIn("\n  note ", info)

    def test_plain_info_names_a_png(self):
        png(self.file("pic.png"), (9, 8))
        info = self.run_ok("info", host_path(self.file("pic.png"))).stdout.decode()
        self.assertIn("PNG, 9 x 8 pixels", info)
        self.assertNotIn("bfType", info)
        self.assertNotIn("refuses", info)


if __name__ == "__main__":
    main()
