# SPDX-License-Identifier: MIT
"""kohost on the folders and files people have: folders with long paths, files with
Windows' device names, folders with no pictures, outputs of an earlier run beside their
inputs, batches at the same time, a log of both streams, leftovers of a killed convert."""
import os
import re
import struct
import subprocess

from kohost_harness import (KOHOST, ON_WINDOWS, WINE, KohostTest, bmp24, host_path, main, text)


def bilevel_tiff(compression, strip=b"\0" * 8):
    """An 8 x 8 one-bit TIFF of one strip, stated to be compressed with `compression`."""
    entries = [(256, 3, 8), (257, 3, 8), (258, 3, 1), (259, 3, compression), (262, 3, 0),
               (273, 4, 8), (277, 3, 1), (278, 3, 8), (279, 4, len(strip))]
    ifd = struct.pack("<H", len(entries)) + b"".join(
        struct.pack("<HHI", tag, kind, 1) +
        (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
        for tag, kind, value in entries) + struct.pack("<I", 0)
    return b"II*\0" + struct.pack("<I", 8 + len(strip)) + strip + ifd


class WorldFiles(KohostTest):
    def batch(self, *args, ok=True, **kwargs):
        run = self.run_ok if ok else self.run_fails
        return run("--no-store", "batch", *args, **kwargs)

    def test_folders_with_long_paths_are_read(self):
        # Over 260 characters, the old limit of a Windows path, in parts of 60.
        deep = self.file(*["d" * 60] * 5)
        self.assertGreater(len(host_path(deep)), 300)
        self.picture(deep, "a.bmp")
        self.picture(deep, "below", "b.bmp")
        out = deep + "-out"
        os.makedirs(out)
        stale = ".old.bmp.kohost-999999999-3.part"
        with open(os.path.join(out, stale), "w") as f:
            f.write("x")
        result = self.batch(host_path(deep), "--out", host_path(out))
        self.assertIn("converted 1 of 1 file", text(result))
        self.assertEqual(self.outputs(out), ["a.bmp"])  # the stale temporary swept
        result = self.batch("-r", host_path(deep), "--out", host_path(self.file("mirror")))
        self.assertIn("converted 2 of 2 files", text(result))
        self.assertEqual(self.outputs(self.file("mirror")), ["a.bmp", "below/b.bmp"])
        if ON_WINDOWS:  # kohost.exe expands wildcards itself, in the long folder too
            result = self.batch(host_path(deep) + "\\*.bmp", "--out", host_path(self.file("w")))
            self.assertIn("converted 1 of 1 file", text(result))

    def test_device_named_files_in_a_folder(self):
        names = ["con.bmp", "NUL.bmp", "aux.bmp", "plain.bmp"]
        for name in names:
            self.picture("in", name)
        out = self.file("out")
        if not ON_WINDOWS:
            result = self.batch(host_path(self.file("in")), "--out", host_path(out))
            self.assertIn("converted 4 of 4 files", text(result))
            self.assertEqual(self.outputs(out), sorted(names))
            return
        result = self.batch(host_path(self.file("in")), "--out", host_path(out), ok=False)
        for name, device in (("con.bmp", "CON"), ("NUL.bmp", "NUL"), ("aux.bmp", "AUX")):
            self.assertIn(f"FAILED {host_path(self.file('in', name))}: its name names the "
                          f"device {device} (Windows' device names are ", text(result))
        self.assertIn("converted 1 of 4 files", text(result))
        self.assertIn("3 failed", text(result))
        self.assertEqual(self.outputs(out), ["plain.bmp"])
        # Named itself, it is refused by the same words, not as a file that does not exist.
        result = self.batch(host_path(self.file("in", "aux.bmp")), "--out", host_path(out),
                            ok=False, status=2)
        self.assertIn("aux.bmp names the device AUX (Windows' device names are ", text(result))

    def test_batch_lines_use_one_separator(self):
        self.picture("in", "sub", "x.bmp")
        out = host_path(self.file("out")).replace("\\", "/") if ON_WINDOWS else \
            host_path(self.file("out"))
        result = self.batch("-r", host_path(self.file("in")), "--out", out)
        line = next(l for l in text(result).splitlines() if "x.bmp:" in l)
        path = line.split(": ")[0]
        self.assertNotIn("/" if ON_WINDOWS else "\\", path)
        self.assertEqual(path, host_path(self.file("out", "sub", "x.bmp")))

    def test_a_batch_with_no_pictures_fails_and_says_what_it_left_out(self):
        cases = [
            ({"a.txt": b"x", "b.TXT": b"x", "notes": b"x"},
             "left out 3 files of no type kohost reads (.txt, no extension)"),
            ({}, "no pictures to convert\n"),
        ]
        for number, (files, said) in enumerate(cases):
            folder = self.file(f"in{number}")
            os.makedirs(folder)
            for name, data in files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            result = self.batch(host_path(folder), "--out",
                                host_path(self.file("out")), ok=False)
            self.assertIn("kohost batch: no pictures to convert", text(result))
            self.assertIn(said, text(result).replace("\r\n", "\n"))

    def test_jfif_is_converted_and_a_rerun_into_its_folder_leaves_its_outputs(self):
        folder = self.file("in")
        source = self.picture("in", "p.bmp")
        self.run_ok("--no-store", "convert", host_path(source), host_path(self.file("in", "q.jfif")),
                    "--to", "jpeg")
        self.batch(host_path(folder), "--out", host_path(folder), "--keep-extension")
        expected = ["p.bmp", "p.bmp.bmp", "q.jfif", "q.jfif.bmp"]
        self.assertEqual(self.outputs(folder), expected)
        with open(self.file("in", "q.jfif.bmp"), "rb") as f:
            self.assertEqual(f.read(2), b"BM")
        result = self.batch(host_path(folder), "--out", host_path(folder), "--keep-extension",
                            "--skip-existing")
        self.assertIn("converted 0 of 2 files", text(result))
        self.assertEqual(self.outputs(folder), expected)
        # Only its own outputs are left out: a picture named so without its input is one.
        os.remove(source)
        result = self.batch(host_path(folder), "--out", host_path(folder), "--keep-extension",
                            "--skip-existing")
        self.assertIn("converted 1 of 2 files", text(result))
        self.assertIn("p.bmp.bmp.bmp", self.outputs(folder))

    def test_skip_existing_batches_at_once_skip_what_the_other_wrote(self):
        for n in range(40):
            self.picture("in", f"p{n:02}.bmp", data=bmp24(64, 64))
        command = ([WINE] if ON_WINDOWS else []) + [
            KOHOST, "--no-store", "batch", host_path(self.file("in")), "--out",
            host_path(self.file("out")), "--skip-existing", "-j", "2"]
        runs = [subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                for _ in range(3)]
        said = [run.communicate(timeout=300)[0].decode(errors="replace") for run in runs]
        for run, words in zip(runs, said):
            self.assertEqual(run.returncode, 0, words)
            self.assertNotIn("FAILED", words)
        self.assertEqual(len(self.outputs(self.file("out"))), 40)

    def test_a_log_of_both_streams_has_each_line_whole(self):
        for n in range(60):
            self.picture("in", f"good-with-a-longer-name-{n:02}.bmp")
        for n in range(20):
            self.picture("in", f"bad-{n:02}.bmp", data=b"BM" + b"\0" * 60)
        log = self.file("log.txt")
        with open(log, "wb") as f:
            command = ([WINE] if ON_WINDOWS else []) + [
                KOHOST, "--no-store", "batch", host_path(self.file("in")), "--out",
                host_path(self.file("out")), "-j", "4"]
            status = subprocess.run(command, stdout=f, stderr=subprocess.STDOUT,
                                    timeout=300).returncode
        self.assertEqual(status, 1)
        with open(log, "rb") as f:
            lines = f.read().decode(errors="replace").replace("\r\n", "\n").splitlines()
        out = re.escape(host_path(self.file("out")))
        inp = re.escape(host_path(self.file("in")))
        whole = re.compile(rf"^({out}.good-with-a-longer-name-\d\d\.bmp: \d+-bit.*\)"
                           rf"|FAILED {inp}.bad-\d\d\.bmp: [^:]*(: [^:]*)*"
                           rf"|converted 60 of 80 files .*)$")
        for line in lines:
            self.assertRegex(line, whole)
            self.assertLessEqual(line.count("bad-"), 1, line)
        self.assertEqual(len(lines), 81)

    def test_convert_sweeps_stale_temporaries_beside_its_output(self):
        source = self.picture("p.bmp")
        out = self.file("out")
        os.makedirs(out)
        stale = ".big.bmp.kohost-999999999-0.part"
        other = ".notes.part"
        for name in (stale, other):
            with open(os.path.join(out, name), "w") as f:
                f.write("x" * 1000)
        self.run_ok("--no-store", "convert", host_path(source), host_path(self.file("out", "p.bmp")))
        self.assertEqual(sorted(os.listdir(out)), [other, "p.bmp"])


    def test_a_jbig_tiff_is_named_where_the_codec_is_left_out(self):
        source = self.picture("j.tif", data=bilevel_tiff(34661))
        info = ("--no-store", "info", host_path(source))
        if not ON_WINDOWS:  # Debian's libtiff has the codec
            self.assertIn("TIFF, 8 x 8 pixels", text(self.run_ok(*info)))
            return
        said = ("it is compressed with ISO JBIG (TIFF compression 34661), a codec left out of "
                "the Windows build of kohost")
        self.assertIn(said, text(self.run_fails(*info)))
        result = self.run_fails("--no-store", "convert", host_path(source),
                                host_path(self.file("j.bmp")))
        self.assertIn(said, text(result))
        self.assertFalse(os.path.exists(self.file("j.bmp")))


    def test_a_read_only_output_and_force(self):
        source = self.picture("p.bmp")
        output = self.picture("out.bmp", data=b"old")
        os.chmod(output, 0o444)  # wine shows it as the read-only attribute
        self.addCleanup(os.chmod, output, 0o644)
        args = ("--no-store", "convert", host_path(source), host_path(output), "--force")
        if ON_WINDOWS:
            result = self.run_fails(*args)
            self.assertIn(f"{host_path(output)} is read-only; kohost does not replace such a "
                          f"file, even with --force", text(result))
            with open(output, "rb") as f:
                self.assertEqual(f.read(), b"old")
        else:  # replaced, its permission bits kept
            self.run_ok(*args)
            with open(output, "rb") as f:
                self.assertEqual(f.read(2), b"BM")
        self.assertEqual(os.stat(output).st_mode & 0o777, 0o444)


    def test_a_folder_flush_that_fails_is_reported(self):
        shim = os.environ.get("KOHOST_FAILING_FOLDER_FLUSH")
        if ON_WINDOWS or not shim:
            self.skipTest("a folder's flush is made to fail by a library preloaded on Linux")
        source = self.picture("in", "p.bmp")
        failing = {"LD_PRELOAD": shim}
        out = self.file("out")
        result = self.batch(host_path(source), "--out", out, ok=False, env=failing)
        self.assertIn(f"FAILED {out}: cannot flush the folder: input/output error; the names "
                      f"of its new outputs may not survive a power cut", text(result))
        self.assertIn("converted 1 of 1 file", text(result))
        self.assertIn("1 folder not flushed", text(result))
        self.assertTrue(os.path.exists(self.file("out", "p.bmp")))
        result = self.run_fails("--no-store", "convert", source, self.file("c.bmp"), env=failing)
        self.assertIn(f"kohost: cannot flush the folder {self.work}: input/output error; the name "
                      f"of {self.file('c.bmp')} may not survive a power cut", text(result))
        # Without a flush asked for, there is none to fail.
        self.run_ok("--no-store", "convert", source, self.file("n.bmp"), "--no-sync", env=failing)
        self.batch(source, "--out", self.file("out2"), "--no-sync", env=failing)


if __name__ == "__main__":
    main()
