"""The host guide covers every function code the module uses: each kofn:: name in the
module's sources (host/, module/, codec/, platform/), through its C definition, must
appear in the guide as its hexadecimal code, as must the service handles.
    check_host_guide.py SOURCE_DIR GUIDE"""
import pathlib
import re
import sys

source, guide = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]).read_text()

c_codes = dict(re.findall(r"#define (KO_\w+) (0x[0-9A-Fa-f]+)u?\b",
                          (source / "include/kobmp/kobmp.h").read_text()))
cxx_names = dict(re.findall(r"inline constexpr std::u?int\w+ (\w+) = (KO_\w+);",
                            (source / "include/kobmp/kobmp.hpp").read_text()))
used = set()
for folder in ("host", "module", "codec", "platform"):
    for file in (source / folder).rglob("*"):
        if file.suffix in (".cpp", ".h"):
            used.update(re.findall(r"kofn::(\w+)", file.read_text()))
if not used:
    sys.exit("found no kofn:: codes in the module's sources")

missing = []
for name in sorted(used) + ["koPropertyStore", "koImageService"]:
    value = c_codes.get(cxx_names.get(name, ""))
    if value is None:
        sys.exit(f"kofn::{name} has no definition in kobmp.h")
    code = "0x%08X" % int(value, 16)
    if code not in guide:
        missing.append(f"{name} ({code})")
if missing:
    sys.exit("the host guide does not cover: " + ", ".join(missing))
print(f"the host guide covers all {len(used)} codes the module uses")
