# SPDX-License-Identifier: MIT
"""The documented uses pass mypy --strict against the package's type hints."""
import os
import shutil
import subprocess
import sys

import pytest

USES = '''
import io

import numpy as np
import numpy.typing as npt

import kobmp
import kobmp.batch
import kobmp.pillow

pixels: npt.NDArray[np.uint8] = kobmp.load("picture.bmp")
alpha: npt.NDArray[np.uint8] = kobmp.load(b"BM", "RGBA", max_pixels=None, stored_alpha=True)
with open("picture.bmp", "rb") as file:
    grey: npt.NDArray[np.uint8] = kobmp.load(file, "L", max_pixels=1000)
data: bytes = kobmp.save(pixels)
written: None = kobmp.save(pixels, "copy.bmp", rle=True, resolution=(3780, 3780))
kobmp.save(pixels, io.BytesIO(), force24=True, mode="BGR", palette_alpha=True)
found: kobmp.BmpInfo = kobmp.info("picture.bmp")
size: tuple[int, int] = (found.width, found.height)
try:
    kobmp.load(data)
except kobmp.BmpError as error:
    code: int = error.code
    message: str = error.message
kobmp.MAX_PIXELS = None
summary: kobmp.batch.Summary = kobmp.batch.convert(["in"], "out", workers=2, rle=True)
ok: bool = summary.ok
kobmp.pillow.register()
module: kobmp.ModuleInfo = kobmp.module_info()
'''

# A use the hints must refuse: the bytes of a save to a path are None.
MISUSE = '''
import numpy as np
import kobmp

data: bytes = kobmp.save(np.zeros((2, 2, 3), np.uint8), "copy.bmp")
'''


def test_the_documented_uses_pass_mypy_strict_and_a_misuse_does_not(tmp_path):
    program = shutil.which("mypy")
    if program is None:
        pytest.skip("mypy is not installed (Debian's mypy)")
    (tmp_path / "uses.py").write_text(USES)
    (tmp_path / "misuse.py").write_text(MISUSE)
    package = os.path.dirname(os.path.dirname(sys.modules["kobmp"].__file__))
    # The package is seen as an installed one: its own files are not checked here.
    checked = subprocess.run([program, "--strict", "--follow-imports=silent", "--no-incremental",
                              "--cache-dir", str(tmp_path / "cache"), "uses.py", "misuse.py"],
                             capture_output=True, text=True, cwd=tmp_path,
                             env={**os.environ, "MYPYPATH": package})
    errors = [line for line in checked.stdout.splitlines() if ": error:" in line]
    assert len(errors) == 1 and errors[0].startswith("misuse.py:5: error: Incompatible types"), \
        checked.stdout + checked.stderr


def test_help_shows_the_api_alone():
    import pydoc

    import kobmp
    import kobmp.batch  # noqa: F401 - a public submodule, imported

    text = pydoc.render_doc(kobmp, renderer=pydoc.plaintext)
    contents = text.split("PACKAGE CONTENTS\n", 1)[1].split("\n\n", 1)[0].split()
    assert contents == ["batch", "pillow"]
    assert "SUBMODULES" not in text and "_engine" not in text
    assert "batch" in dir(kobmp)
    assert set(dir(kobmp)) - {"batch", "pillow"} == set(kobmp.__all__) | {"__version__"}
    assert kobmp.convert.__module__ == kobmp.ConvertError.__module__ == "kobmp"
    from kobmp import _bmp  # the private modules still import
    assert _bmp.__name__ == "kobmp._bmp"
