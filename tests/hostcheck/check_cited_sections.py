# SPDX-License-Identifier: MIT
"""Every guide section that kobmp-hostcheck's findings name is a heading of the host
guide: each name in hostcheck/guide_sections.h begins some heading.
    check_cited_sections.py SECTIONS_HEADER GUIDE"""
import re
import sys

names = re.findall(r'inline constexpr char \w+\[\] = "([^"]+)";', open(sys.argv[1]).read())
headings = [line.lstrip("#").strip() for line in open(sys.argv[2]) if line.startswith("#")]
if not names:
    sys.exit("found no section names")
missing = [name for name in names if not any(heading.startswith(name) for heading in headings)]
if missing:
    sys.exit("the host guide has no heading for: " + "; ".join(missing))
print(f"all {len(names)} sections the checker names are headings of the guide")
