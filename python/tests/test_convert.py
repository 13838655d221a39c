# SPDX-License-Identifier: MIT
"""kobmp.convert writes what `kohost convert` writes, byte for byte, with the same line:
every picture of kohost's parity test (every type, depth and layout the format tests
read, with orientation, colour profiles, CMYK, GIF frames with disposal, 16-bit and
planar TIFF among them), made here, through the ways of writing below; a file that one
refuses the other refuses with the same message. Then what the call adds: its errors
as Python exceptions, and conversions from threads at once."""
import os
import subprocess
import sys
import tempfile
import threading

import pytest

import kobmp

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
# The parity test's makers of pictures, with its harness's scratch folder in ours.
_SCRATCH = tempfile.TemporaryDirectory(prefix="kobmp-convert-test-")
os.environ.setdefault("KOHOST_WORK", _SCRATCH.name)
os.environ.setdefault("KOHOST_SAMPLES", os.path.join(ROOT, "samples"))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
from kohost_parity_test import INPUTS  # noqa: E402

# (kohost's options, kobmp.convert's, the output's extension)
OUTPUTS = [
    ([], {}, ".bmp"),
    (["--rle"], {"rle": True}, ".bmp"),
    (["--force24"], {"force24": True}, ".bmp"),
    (["--rle", "--force24"], {"rle": True, "force24": True}, ".bmp"),
    (["--palette-alpha", "--keep-values"], {"palette_alpha": True, "keep_values": True}, ".bmp"),
    (["--keep-orientation"], {"keep_orientation": True}, ".tif"),
    (["-q", "20"], {"quality": 20}, ".jpg"),
    (["--to", "png"], {"to": "png"}, ".out"),
]


@pytest.fixture(scope="module")
def pictures(tmp_path_factory):
    folder = tmp_path_factory.mktemp("pictures")
    for name, make in INPUTS:
        make(str(folder / name))
    return folder


@pytest.mark.parametrize("flags, options, extension", OUTPUTS,
                         ids=[" ".join(flags) or "plain" for flags, _, _ in OUTPUTS])
def test_the_bytes_and_lines_are_kohosts(tmp_path, kohost, pictures, flags, options, extension):
    differ = []
    for name, _ in INPUTS:
        source = str(pictures / name)
        theirs, ours = (str(tmp_path / (name + side + extension)) for side in ("-k", "-p"))
        run = subprocess.run([kohost, "--no-store", "convert", source, theirs] + flags,
                             capture_output=True, text=True)
        try:
            line = kobmp.convert(source, ours, **options)
        except kobmp.ConvertError as error:
            if run.returncode == 0 or error.message not in run.stderr:
                differ.append((name, "refused", error.message, run.stderr))
            continue
        if run.returncode != 0 or run.stdout.strip() != f"{theirs}: {line}".replace(ours, theirs):
            differ.append((name, "lines", line, run.stdout + run.stderr))
        elif open(theirs, "rb").read() != open(ours, "rb").read():
            differ.append((name, "bytes", line, ""))
    assert differ == []


def test_errors_and_existing_outputs(tmp_path, pictures):
    source = str(pictures / "bmp-24bit.bmp")
    output = str(tmp_path / "out.bmp")
    assert kobmp.convert(source, output).startswith("24-bit")
    cases = [
        ({}, kobmp.ConvertError, "exists; give --force to replace it"),
        ({"to": "webp"}, ValueError, "unknown type"),
        ({"quality": 0}, ValueError, "quality"),
        ({"frame": 0}, ValueError, "frame"),
        ({"max_pixels": -1}, ValueError, "max_pixels"),
        ({"force": True, "skip_existing": True}, ValueError, "not both"),
        ({"force": True, "max_pixels": 10}, kobmp.ConvertError, "more than the image limit of 10"),
    ]
    for options, error, words in cases:
        with pytest.raises(error, match=words):
            kobmp.convert(source, output, **options)
    assert kobmp.convert(source, output, skip_existing=True) == f"{output} exists; skipped"
    assert kobmp.convert(source, output, force=True, sync=False).startswith("24-bit")
    with pytest.raises(kobmp.ConvertError, match="no-such.png"):
        kobmp.convert(tmp_path / "no-such.png", tmp_path / "x.bmp")


def test_the_package_limit_applies_unless_given(tmp_path, pictures, monkeypatch):
    source = pictures / "bmp-24bit.bmp"
    monkeypatch.setattr(kobmp, "MAX_PIXELS", 10)
    with pytest.raises(kobmp.ConvertError, match="image limit of 10"):
        kobmp.convert(source, tmp_path / "a.bmp")
    assert kobmp.convert(source, tmp_path / "b.bmp", max_pixels=None)
    monkeypatch.setattr(kobmp, "MAX_PIXELS", None)
    assert kobmp.convert(source, tmp_path / "c.bmp")


def test_threads_convert_at_once_each_with_its_limit(tmp_path, pictures):
    """Threads under different pixel limits at once: each call keeps its own."""
    names = ["png-adobe-rgb.png", "jpeg-cmyk-profile.jpg", "gif-animation.gif",
             "tiff-planar-orientation7.tif"]
    expected = {}
    for name in names:
        kobmp.convert(pictures / name, tmp_path / f"{name}.bmp")
        expected[name] = (tmp_path / f"{name}.bmp").read_bytes()
    wrong = []

    def work(n):
        for round_ in range(8):
            name = names[(n + round_) % len(names)]
            output = tmp_path / f"{n}-{round_}.bmp"
            try:
                kobmp.convert(pictures / name, output, max_pixels=5 if round_ % 2 else None)
                if round_ % 2 or output.read_bytes() != expected[name]:
                    wrong.append((n, round_, "converted"))
            except kobmp.ConvertError:
                if not round_ % 2:
                    wrong.append((n, round_, "refused"))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert wrong == []
