# SPDX-License-Identifier: MIT
"""Settings paths outside ASCII: stored as the characters they are, the same on Linux and
Windows, so that a store moved between them finds its settings; stores written by earlier
versions (each UTF-8 byte widened on its own) are still read."""
import unittest

from kohost_harness import ON_WINDOWS, KohostTest, host_path, main

# Cyrillic, CJK and a character beyond 16 bits (a surrogate pair on Windows).
PATHS = ["Пути", "相片/夏", "фото📷"]


def earlier_form(path):
    """The store's escapes for a path as earlier versions widened it: each UTF-8 byte
    sign-extended into a wide character of the platform's width."""
    width = 0xFFFF if ON_WINDOWS else 0xFFFFFFFF
    return "".join(chr(b) if b < 0x80 else f"\\u{{{width - 0xFF + b:X}}}"
                   for b in path.encode("utf-8"))


class SettingsPaths(KohostTest):
    def env(self):
        return {"KOHOST_STORE": host_path(self.file("settings.txt"))}

    def store_text(self):
        with open(self.file("settings.txt"), encoding="utf-8") as f:
            return f.read()

    def write_store(self, lines):
        with open(self.file("settings.txt"), "w", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))

    def show(self, path):
        return self.run_ok("settings", "show", "--path", path, env=self.env()).stdout.decode()

    def test_a_path_is_stored_as_its_characters(self):
        for path in PATHS:
            with self.subTest(path=path):
                self.run_ok("settings", "set", "bmp/enablerle", "1", "--path", path,
                            env=self.env())
                self.assertIn(f"{path}/bmp/enablerle=1\n", self.store_text())
                shown = self.show(path)
                self.assertIn(f'settings under "{path}"', shown)
                self.assertRegex(shown, r"bmp/enablerle\s+1")

    def test_a_store_from_the_other_platform_is_read(self):
        # What kohost writes now on either platform: the path's characters in UTF-8.
        self.write_store([f"{path}/bmp/force24bpp=1" for path in PATHS])
        for path in PATHS:
            with self.subTest(path=path):
                self.assertRegex(self.show(path), r"bmp/force24bpp\s+1")

    def test_a_store_of_an_earlier_version_is_still_read(self):
        self.write_store([f"{earlier_form(path)}/bmp/force24bpp=1" for path in PATHS])
        for path in PATHS:
            with self.subTest(path=path):
                shown = self.show(path)
                self.assertRegex(shown, r"bmp/force24bpp\s+1")
                self.assertNotIn("these are the defaults", shown)
        # A save writes the path as it is written now.
        self.run_ok("settings", "set", "bmp/enablerle", "1", "--path", PATHS[0], env=self.env())
        self.assertIn(f"{PATHS[0]}/bmp/force24bpp=1\n", self.store_text())


if __name__ == "__main__":
    main()
