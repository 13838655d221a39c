# SPDX-License-Identifier: MIT
"""kohost's man page, made from its manual by scripts/make-manpage.py: it renders without
a warning, has the manual's title as its NAME, every section of the manual, and every
option that kohost and its commands list in their help."""
import os
import re
import shutil
import subprocess
import sys

from kohost_harness import ON_WINDOWS, KohostTest, main
from kohost_manual_test import MANUAL, options_of, section

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(MANUAL)), os.pardir, "scripts",
                      "make-manpage.py")


class ManPage(KohostTest):
    def setUp(self):
        super().setUp()
        if ON_WINDOWS or not shutil.which("man"):
            self.skipTest("man pages are read with man, on Linux")
        page = self.file("kohost.1")
        subprocess.run([sys.executable, SCRIPT, MANUAL, page, "1.2.3"], check=True)
        shown = subprocess.run(["man", "--warnings", "-l", page], capture_output=True,
                               env=dict(os.environ, MANWIDTH="200", MAN_KEEP_FORMATTING=""))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.warnings = shown.stderr.decode()
        # Bold and underlining as overstrikes, removed, and the lines joined.
        text = re.sub(r".\x08", "", shown.stdout.decode())
        self.text = re.sub(r"\s+", " ", text)

    def test_it_renders_with_the_manuals_title_and_sections(self):
        self.assertEqual(self.warnings, "")
        self.assertIn("NAME kohost - the command-line host DESCRIPTION kohost converts", self.text)
        self.assertIn("kohost 1.2.3", self.text)
        with open(MANUAL, encoding="utf-8") as f:
            headings = re.findall(r"^(#{2,3}) (.+)$", f.read(), re.MULTILINE)
        self.assertTrue(headings)
        for level, title in headings:
            title = re.sub(r"`([^`]*)`", r"\1", title)
            self.assertIn(title.upper() if level == "##" else title, self.text)

    def test_it_names_every_option(self):
        overview = self.run_ok("--help").stdout.decode()
        commands = [line.split()[0] for line in section(overview, "commands:") if line.strip()]
        options = options_of(section(overview, "options:"))
        for command in commands:
            help_text = self.run_ok(command, "--help").stdout.decode()
            options += options_of(section(help_text, "options:"))
        self.assertTrue(options)
        for spellings in options:
            for spelling in spellings:
                self.assertRegex(self.text, r"(?<![\w-])" + re.escape(spelling) + r"(?![\w-])")
        self.assertIn("--background COLOUR flattens alpha onto COLOUR", self.text)


if __name__ == "__main__":
    main()
