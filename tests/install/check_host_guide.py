# SPDX-License-Identifier: MIT
"""The host guide covers what a host meets: each kofn:: name in the module's sources
(host/, module/, codec/, platform/), through its C definition, must appear in the guide as
its hexadecimal code, as must the service handles; every record of <kobmp/kobmp.h> must
be named; and every error message the module can report, with every directive its
formats use, must be shown.
    check_host_guide.py SOURCE_DIR GUIDE"""
import pathlib
import re
import sys

source, guide = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).read_text()
# Table cells escape the bar.
shown = guide.replace("\\|", "|")

header = (source / "include/kobmp/kobmp.h").read_text()
c_codes = dict(re.findall(r"#define (KO_\w+) (0x[0-9A-Fa-f]+)u?\b", header))
cxx_names = dict(re.findall(r"inline constexpr std::u?int\w+ (\w+) = (KO_\w+);",
                            (source / "include/kobmp/kobmp.hpp").read_text()))
used = set()
formats = set()
for folder in ("host", "module", "codec", "platform"):
    for file in (source / folder).rglob("*"):
        if file.suffix not in (".cpp", ".h"):
            continue
        text = file.read_text()
        used.update(re.findall(r"kofn::(\w+)", text))
        # A report's format: given whole, or tagged by reportTagged ("[kobmp] " in front,
        # the bare tag for none).
        for kind, literal in re.findall(
                r'\breport(Error|ErrorNarrow|Tagged)\(\s*[\w:]+,\s*(nullptr|L?"(?:[^"\\]|\\.)*")',
                text):
            body = "" if literal == "nullptr" else literal.lstrip("L")[1:-1].replace('\\"', '"')
            if kind == "Tagged":
                body = "[kobmp] " + body if body else "[kobmp]"
            formats.add(body)
if not used:
    sys.exit("found no kofn:: codes in the module's sources")
if not formats:
    sys.exit("found no error reports in the module's sources")

missing = []
for name in sorted(used) + ["koPropertyStore", "koImageService"]:
    value = c_codes.get(cxx_names.get(name, ""))
    if value is None:
        sys.exit(f"kofn::{name} has no definition in kobmp.h")
    code = "0x%08X" % int(value, 16)
    if code not in guide:
        missing.append(f"{name} ({code})")

records = re.findall(r"^\} (ko\w+);", header, re.MULTILINE)
missing += [f"record {record}" for record in records if f"`{record}`" not in guide]
missing += [f"message {text}" for text in sorted(formats) if f"`{text}`" not in shown]
directives = {d for text in formats for d in re.findall(r"%[-0-9.]*[a-z]+", text)}
missing += [f"directive {d}" for d in sorted(directives) if f"`{d}`" not in guide]
if missing:
    sys.exit("the host guide does not cover:\n  " + "\n  ".join(missing))
print(f"the host guide covers all {len(used)} codes the module uses, {len(records)} records, "
      f"{len(formats)} messages and their directives {sorted(directives)}")
