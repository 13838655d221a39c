# SPDX-License-Identifier: MIT
"""kohost's manual (doc/kohost.md) names every option that kohost and its commands take,
as their help lists them: each command's row in the manual's table of commands names
each of the command's options, and every spelling of every option (its letter and its
long name) is somewhere in the manual."""
import os
import re

from kohost_harness import KohostTest, main

MANUAL = os.environ.get("KOHOST_MANUAL", "")


def section(text, title):
    """The lines of a help's section ("options:", "commands:") up to the blank line."""
    lines = text.splitlines()
    if title not in lines:
        return []
    rest = lines[lines.index(title) + 1:]
    return rest[:rest.index("")] if "" in rest else rest


def options_of(lines):
    """Each option of a help's option lines, by its spellings: "-o, --out DIR" gives
    ("-o", "--out"), "--trace[=FILE]" ("--trace",). Option lines start with two spaces
    and a dash; the lines that go on with an option's help start further in."""
    options = []
    for line in lines:
        if not line.startswith("  -"):
            continue
        spellings = []
        for word in line.replace(",", " ").split():
            if word.startswith("-"):
                spellings.append(word.split("[", 1)[0])
            elif not word.isupper():  # past the value's name: the help begins
                break
        options.append(tuple(spellings))
    return options


def names(text, spelling):
    return re.search(r"(?<![\w-])" + re.escape(spelling) + r"(?![\w-])", text) is not None


class Manual(KohostTest):
    def setUp(self):
        super().setUp()
        with open(MANUAL, encoding="utf-8") as f:
            self.manual = f.read()
        overview = self.run_ok("--help").stdout.decode()
        self.commands = [line.split()[0] for line in section(overview, "commands:") if line.strip()]
        self.global_options = options_of(section(overview, "options:"))
        self.assertTrue(self.commands and self.global_options, overview)

    def command_options(self, command):
        help_text = self.run_ok(command, "--help").stdout.decode()
        lines = section(help_text, "options:")
        options = options_of(lines)
        self.assertEqual(bool(lines), bool(options), help_text)  # a section that was read
        return options

    def test_each_commands_row_names_its_options(self):
        rows = {}
        for line in self.manual.splitlines():
            found = re.match(r"\| `kohost (\w+)", line)
            if found:
                rows[found.group(1)] = line
        for command in self.commands:
            self.assertIn(command, rows, f"the manual's table has no row for {command}")
            for spellings in self.command_options(command):
                with self.subTest(command=command, option=spellings[-1]):
                    self.assertTrue(any(names(rows[command], s) for s in spellings),
                                    f"the manual's row for {command} does not name "
                                    f"{' or '.join(spellings)}")

    def test_every_spelling_of_every_option_is_in_the_manual(self):
        options = [("kohost", o) for o in self.global_options]
        for command in self.commands:
            options += [(command, o) for o in self.command_options(command)]
        for where, spellings in options:
            for spelling in spellings:
                with self.subTest(command=where, option=spelling):
                    self.assertTrue(names(self.manual, spelling),
                                    f"{where} takes {spelling}, which the manual does not name")


if __name__ == "__main__":
    main()
