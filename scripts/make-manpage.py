#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes kohost's man page, kohost.1, from its manual, doc/kohost.md:
    make-manpage.py doc/kohost.md kohost.1 [VERSION]
The manual's own Markdown, as it is written, becomes man(7) requests: its title the NAME
section (what follows it the DESCRIPTION), each "## " heading a section and each "### " a subsection, paragraphs, lists,
console examples as unfilled text, and each table row a tagged paragraph (its first cell
the tag). Links keep their words; HTML comments (the examples' markers) are left out."""
import re
import sys


def inline(text):
    """One line of Markdown text as roff: code and bold in bold, links as their words."""
    text = text.replace("\\|", "|")
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    text = text.replace("\\", "\\e")
    text = text.replace("-", "\\-")
    text = re.sub(r"`([^`]+)`", lambda m: "\\fB" + m.group(1) + "\\fR", text)
    text = re.sub(r"\*\*([^*]+)\*\*", r"\\fB\1\\fR", text)
    return text


def request_safe(line):
    """A line of text that roff does not take as a request."""
    return "\\&" + line if line.startswith((".", "'")) else line


def cells(row):
    parts = re.split(r"(?<!\\)\|", row.strip())
    return [part.strip() for part in parts[1:-1]]


def convert(markdown, version):
    out = [f'.TH KOHOST 1 "" "kohost {version}" "kobmp"'.replace("  ", " ")]
    lines = markdown.splitlines()
    paragraph = []

    def flush():
        if paragraph:
            out.append(".PP")
            out.extend(request_safe(inline(line)) for line in paragraph)
            paragraph.clear()

    i = 0
    in_comment = False
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if in_comment or stripped.startswith("<!--"):
            in_comment = "-->" not in stripped
            i += 1
            continue
        if line.startswith("# "):
            flush()
            name, _, what = line[2:].partition(":")
            out += [".SH NAME", f"{name.strip()} \\- {inline(what.strip())}", ".SH DESCRIPTION"]
        elif line.startswith("## "):
            flush()
            out.append(".SH " + inline(line[3:].strip().upper()))
        elif line.startswith("### "):
            flush()
            out.append(".SS " + inline(line[4:].strip()))
        elif stripped.startswith("```"):
            flush()
            out += [".PP", ".RS 4", ".nf"]
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("```"):
                out.append(request_safe(lines[i].replace("\\", "\\e")))
                i += 1
            out += [".fi", ".RE"]
        elif stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            for row in rows[2:]:  # the heading row and the rule row are left out
                out += [".TP", request_safe(inline(row[0]))]
                out.append(request_safe(" \\(em ".join(inline(cell) for cell in row[1:])))
            continue
        elif re.match(r"^\s*([-*]|\d+\.) ", line):
            flush()
            out += [".IP \\(bu 2", request_safe(inline(re.sub(r"^\s*([-*]|\d+\.) ", "", line)))]
            i += 1
            while i < len(lines) and lines[i].startswith("  ") and lines[i].strip():
                out.append(request_safe(inline(lines[i].strip())))
                i += 1
            continue
        elif not stripped:
            flush()
        else:
            paragraph.append(stripped)
        i += 1
    flush()
    return "\n".join(out) + "\n"


def main(source, target, version="unknown"):
    with open(source, encoding="utf-8") as f:
        page = convert(f.read(), version)
    with open(target, "w", encoding="utf-8") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
