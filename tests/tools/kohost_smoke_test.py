# SPDX-License-Identifier: MIT
"""kohost starts, lists its commands, and a BMP it wrote converts into the same bytes."""
from kohost_harness import KohostTest, bmp24, host_path, main


class Smoke(KohostTest):
    def test_help_lists_the_commands(self):
        out = self.run_ok("--help").stdout.decode()
        for command in ("convert", "batch", "info", "settings", "describe"):
            self.assertIn(command, out)

    def test_a_converted_bmp_converts_into_the_same_bytes(self):
        source, first, second = self.file("in.bmp"), self.file("a.bmp"), self.file("b.bmp")
        with open(source, "wb") as f:
            f.write(bmp24(7, 5, lambda x, y: (x * 36, y * 50, 255 - x * 36)))
        self.run_ok("--no-store", "convert", host_path(source), host_path(first))
        self.run_ok("--no-store", "convert", host_path(first), host_path(second))
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    main()
