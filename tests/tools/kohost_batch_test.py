# SPDX-License-Identifier: MIT
"""Which files a batch converts and what it says of the others: a folder below an input
that cannot be read fails, named; a file named twice is converted once; two inputs that
would make one output fail alone, and --keep-extension keeps them apart."""
import os
import stat

from PIL import Image

from kohost_harness import ON_WINDOWS, KohostTest, host_path, main, text, without_root_powers


class BatchInputs(KohostTest):
    def picture(self, *parts, kind="PNG"):
        path = self.file(*parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        Image.new("RGB", (4, 3), (20, 40, 60)).save(path, kind)
        return path

    def test_a_folder_that_cannot_be_read_fails_and_the_rest_is_converted(self):
        self.picture("in", "top.png")
        self.picture("in", "open", "a.png")
        self.picture("in", "locked", "hidden.png")
        locked = self.file("in", "locked")
        os.chmod(locked, 0)
        self.addCleanup(os.chmod, locked, stat.S_IRWXU)
        result = self.run_fails("--no-store", "batch", "-r", host_path(self.file("in")),
                                "--out", host_path(self.file("out")),
                                preexec_fn=without_root_powers)
        self.assertIn(f"FAILED {host_path(locked)}: cannot read the folder: ", text(result))
        self.assertIn("converted 2 of 2 files", text(result))
        self.assertIn("1 folder not read", text(result))
        self.assertEqual(self.outputs(), ["open/a.bmp", "top.bmp"])

    def test_a_file_named_twice_is_converted_once(self):
        source = self.picture("in", "a.png")
        separator = "\\" if ON_WINDOWS else "/"
        again = host_path(self.file("in")) + separator + "." + separator + "a.png"
        # By two names, and once more inside the folder named (as overlapping wildcards).
        result = self.run_ok("--no-store", "batch", host_path(source), again,
                             host_path(self.file("in")), "--out", host_path(self.file("out")))
        self.assertEqual(text(result).count("are one file; it is converted once"), 1, text(result))
        self.assertEqual(text(result).count("is named twice; it is converted once"), 1,
                         text(result))
        self.assertIn("converted 1 of 1 file", text(result))
        self.assertEqual(self.outputs(), ["a.bmp"])

    def test_inputs_that_would_make_one_output_fail_alone(self):
        png = self.picture("in", "photo.png")
        jpeg = self.picture("in", "photo.jpg", kind="JPEG")
        self.picture("in", "other.png")
        result = self.run_fails("--no-store", "batch", host_path(self.file("in")), "--out",
                                host_path(self.file("out")))
        for name, other in ((png, jpeg), (jpeg, png)):
            self.assertIn(f"FAILED {host_path(name)}: it and {host_path(other)} would both "
                          f"become {host_path(self.file('out', 'photo.bmp'))}; give "
                          f"--keep-extension to name the outputs "
                          f"{os.path.basename(name)}.bmp and {os.path.basename(other)}.bmp",
                          text(result))
        self.assertIn("converted 1 of 3 files", text(result))
        self.assertIn("2 failed", text(result))
        self.assertEqual(self.outputs(), ["other.bmp"])
        self.run_ok("--no-store", "batch", host_path(self.file("in")), "--out",
                    host_path(self.file("kept")), "--keep-extension", "--to", "png")
        self.assertEqual(self.outputs("kept"),
                         ["other.png.png", "photo.jpg.png", "photo.png.png"])

    def test_on_windows_an_output_takes_the_name_on_disk(self):
        if not ON_WINDOWS:
            self.skipTest("Linux names are what they are typed")
        self.picture("in", "Photo.png")
        typed = os.path.join(self.file("in"), "PHOTO.PNG")
        self.run_ok("--no-store", "batch", host_path(typed), "--out", host_path(self.file("out")))
        self.assertEqual(self.outputs(), ["Photo.bmp"])


if __name__ == "__main__":
    main()
