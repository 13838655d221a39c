# SPDX-License-Identifier: MIT
"""The package on the bmpsuite files of the tests' data: every file of g/ and q/ loads,
alpha is opaque where a file has none that means anything, the plug-in reads them all,
and info and load never disagree."""
import glob
import os

import numpy as np
import pytest
from PIL import Image

import kobmp
import kobmp.pillow

SUITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data",
                     "bmpsuite")
pytestmark = pytest.mark.skipif(not os.path.isdir(SUITE), reason="no bmpsuite in the tree")


def files(*folders):
    return sorted(os.path.relpath(path, SUITE) for folder in folders
                  for path in glob.glob(os.path.join(SUITE, folder, "*.bmp")))


def path(name):
    return os.path.join(SUITE, name)


# Run-length files whose streams skip or never reach pixels: those are transparent black
# in RGBA, although the files carry no alpha.
SKIPPING = {"q/pal4rlecut.bmp", "q/pal4rletrns.bmp", "q/pal8rlecut.bmp", "q/pal8rletrns.bmp"}
# The plug-in gives Pillow's P picture of these, as Pillow's own reader does: the pixels a
# run-length stream skips take palette entry 0 there.


def test_every_good_file_loads():
    assert len(files("g")) == 27
    for name in files("g", "q"):
        found = kobmp.info(path(name))
        loaded = kobmp.load(path(name), None)
        assert loaded.shape[:2] == (found.height, found.width), name
        # From a stream, whose headers are read as far as inspect asks for them.
        with open(path(name), "rb") as stream:
            assert kobmp.info(stream) == found, name
        with open(path(name), "rb") as stream:
            assert np.array_equal(kobmp.load(stream, None), loaded), name


@pytest.mark.parametrize("name", files("g", "q"))
def test_rgba_is_opaque_unless_the_file_has_alpha(name):
    """A file's alpha means something when it comes from a mask or a palette, or from a
    32- or 64-bit file's fourth bytes that are not all 0 (kohost's rule)."""
    found = kobmp.info(path(name))
    alpha = kobmp.load(path(name), "RGBA")[:, :, 3]
    stored = kobmp.load(path(name), "RGBA", stored_alpha=True)[:, :, 3]
    meaningful = found.alpha in ("mask", "palette") or (found.alpha == "pixels" and stored.any())
    assert bool((alpha == 255).all()) == (not meaningful and name not in SKIPPING)


@pytest.fixture
def plugin():
    kobmp.pillow.register()
    yield
    kobmp.pillow.unregister()


def test_the_plugin_reads_every_good_file_as_load_does(plugin):
    for name in files("g", "q"):
        with Image.open(path(name)) as image:
            embedded = image.info.get("kobmp_embedded")
            assert embedded or isinstance(image, kobmp.pillow.KobmpImageFile), name
            assert "kobmp_fallback" not in image.info, name
            pixels = np.asarray(image.convert("RGBA"))
        expected = kobmp.load(path(name), "RGBA")
        if name in SKIPPING:
            pixels, expected = pixels[:, :, :3], kobmp.load(path(name), "RGB")
            skipped = kobmp.load(path(name), "RGBA")[:, :, 3] == 0
            pixels, expected = pixels[~skipped], expected[~skipped]
        assert np.array_equal(pixels, expected), name


@pytest.mark.parametrize("classic", [False, True])
def test_info_and_load_never_disagree(classic):
    """On every file, good, questionable or bad: info refuses what load refuses, with the
    same code and message, and gives the size and mode that load gives. With the classic
    load, info still makes inspect's checks, so it may refuse a file that the classic
    load reads (a header of 66 bytes); it never accepts one that load refuses."""
    for name in files("g", "q", "b"):
        try:
            found = kobmp.info(path(name), classic=classic)
        except kobmp.BmpError as refusal:
            if classic:
                continue
            with pytest.raises(kobmp.BmpError) as refused:
                kobmp.load(path(name), None)
            assert (refused.value.code, refused.value.message) == \
                (refusal.code, refusal.message), name
            continue
        loaded = kobmp.load(path(name), None, classic=classic)
        assert loaded.shape[:2] == (found.height, found.width), name
        assert {2: "L", 3: "RGBA" if loaded.shape[-1:] == (4,) else "RGB"}[loaded.ndim] == \
            found.mode, name


def test_refusals_of_bad_files_are_coded_as_damaged():
    for name in files("b"):
        try:
            kobmp.load(path(name))
        except kobmp.BmpError as refusal:
            assert refusal.code == kobmp.INVALID_DATA, name
