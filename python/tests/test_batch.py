# SPDX-License-Identifier: MIT
"""kobmp.batch and python3 -m kobmp batch on a local pool: the outputs are kohost's, a
failed file fails alone, nothing is half-written, and an interrupted batch can finish."""
import errno
import multiprocessing
import os
import signal
import stat
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
from PIL import Image, TiffImagePlugin

import kobmp
import kobmp.batch

RNG = np.random.default_rng(8)


def few(count, height=37, width=53, channels=3):
    palette = RNG.integers(0, 256, (count, channels), dtype=np.uint8)
    return palette[RNG.integers(0, count, (height, width))]


def make_inputs(folder):
    """Pictures of every type and kind the batch reads, each with its own name."""
    os.makedirs(folder, exist_ok=True)
    photo = RNG.integers(0, 256, (37, 53, 3), dtype=np.uint8)
    translucent = np.dstack([few(6), RNG.integers(0, 256, (37, 53), dtype=np.uint8)])
    unused_alpha = translucent.copy()
    unused_alpha[:, :, 3] = 0
    palette = Image.fromarray(few(5)).convert("P")
    gray16 = RNG.integers(0, 65536, (20, 30)).astype(np.int32)
    saves = {
        "photo-png.png": lambda p: Image.fromarray(photo).save(p, dpi=(300, 150)),
        "few-colours-png.png": lambda p: Image.fromarray(few(5)).save(p),
        "palette.png": lambda p: palette.save(p),
        "palette-transparency.png": lambda p: palette.save(p, transparency=2),
        "grey-png.png": lambda p: Image.fromarray(few(40)[:, :, 0]).save(p),
        "grey16.png": lambda p: Image.fromarray(gray16, "I").save(p),
        "translucent-png.png": lambda p: Image.fromarray(translucent).save(p),
        "photo-jpeg.jpg": lambda p: Image.fromarray(photo).save(p, quality=85, dpi=(200, 200)),
        "grey-jpeg.jpeg": lambda p: Image.fromarray(photo[:, :, 1]).save(p),
        "progressive.jpg": lambda p: Image.fromarray(photo).save(p, progressive=True),
        "transparency.gif": lambda p: palette.save(p, transparency=1),
        "photo-tiff.tif": lambda p: Image.fromarray(photo).save(p, compression="tiff_lzw",
                                                                dpi=(72, 72)),
        "translucent-tiff.tiff": lambda p: Image.fromarray(translucent).save(p),
        "few-colours-bmp.bmp": lambda p: kobmp.save(few(5), p, resolution=(1234, 5678)),
        "translucent32.bmp": lambda p: kobmp.save(translucent, p, force24=True),
        "unused-alpha.bmp": lambda p: kobmp.save(unused_alpha, p, force24=True,
                                                 palette_alpha=True),
        "rle.bmp": lambda p: kobmp.save(np.repeat(few(3), 4, axis=1), p, rle=True),
    }
    for name, save in saves.items():
        save(os.path.join(folder, name))
    return sorted(saves)


def outputs(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)}


@pytest.mark.parametrize("flags, sync", [([], True), (["--rle"], True), (["--force24"], True),
                                         ([], False)])
def test_outputs_are_byte_for_byte_kohosts(tmp_path, kohost, flags, sync):
    names = make_inputs(tmp_path / "in")
    subprocess.run([kohost, "--no-store", "--quiet", "batch", str(tmp_path / "in"), "--out",
                    str(tmp_path / "kohost")] + flags, check=True)
    summary = kobmp.batch.convert([tmp_path / "in"], tmp_path / "kobmp", rle="--rle" in flags,
                                  force24="--force24" in flags, workers=3, sync=sync)
    assert summary.ok and summary.converted == len(names)
    ours, theirs = outputs(tmp_path / "kobmp"), outputs(tmp_path / "kohost")
    assert sorted(ours) == sorted(theirs) == sorted(os.path.splitext(n)[0] + ".bmp" for n in names)
    assert [name for name in ours if ours[name] != theirs[name]] == []


def test_a_failed_file_fails_alone_with_its_message(tmp_path):
    folder = tmp_path / "in"
    make_inputs(folder)
    two_planes = bytearray(kobmp.save(few(3)))
    two_planes[26:28] = (2).to_bytes(2, "little")
    broken = {
        "planes.bmp": (bytes(two_planes),
                       "the module refuses it: [kobmp] (biPlanes=2; supported: 1) (error 4096)"),
        "webp.png": (b"RIFF\0\0\0\0WEBPVP8 ", "is a WebP file; kohost reads BMP, PNG, JPEG"),
        "cut.png": ((folder / "photo-png.png").read_bytes()[:200], "cut.png: not a readable PNG"),
        "noise.bmp": (b"\x00" * 10, "the module refuses it: [kobmp] (error 22)"),
    }
    for name, (data, _) in broken.items():
        (folder / name).write_bytes(data)
    seen = []
    summary = kobmp.batch.convert(folder, tmp_path / "out",
                                  progress=lambda result, done, total: seen.append(done))
    assert summary.converted == summary.total - len(broken) and not summary.ok
    failed = {os.path.basename(path): message for path, message in summary.failed}
    assert sorted(failed) == sorted(broken)
    for name, (_, words) in broken.items():
        assert words in failed[name] and failed[name].startswith(str(folder / name))
    assert seen == list(range(1, summary.total + 1))
    assert summary.bytes_in == sum(os.path.getsize(folder / n) for n in os.listdir(folder))
    assert summary.bytes_out == sum(len(b) for b in outputs(tmp_path / "out").values())
    assert str(summary).startswith(f"converted {summary.converted} of {summary.total} files")


def test_existing_outputs_fail_are_skipped_or_are_replaced(tmp_path):
    (tmp_path / "in").mkdir()
    for name in ("a", "b"):
        Image.fromarray(few(4)).save(tmp_path / "in" / f"{name}.png")
    out = tmp_path / "out"
    out.mkdir()
    (out / "a.bmp").write_bytes(b"mine")
    summary = kobmp.batch.convert(tmp_path / "in", out)
    assert (summary.converted, len(summary.failed)) == (1, 1)
    assert "a.bmp exists; give replace=True (--force)" in summary.failed[0][1]
    assert (out / "a.bmp").read_bytes() == b"mine"
    skipped = kobmp.batch.convert(tmp_path / "in", out, skip_existing=True)
    assert (skipped.converted, skipped.skipped, skipped.ok) == (0, 2, True)
    replaced = kobmp.batch.convert(tmp_path / "in", out, replace=True)
    assert replaced.converted == 2 and (out / "a.bmp").read_bytes()[:2] == b"BM"
    assert sorted(os.listdir(out)) == ["a.bmp", "b.bmp"]  # no temporary left
    with pytest.raises(ValueError, match="not both"):
        kobmp.batch.convert(tmp_path / "in", out, replace=True, skip_existing=True)


def test_folders_files_and_the_tree(tmp_path):
    tree = tmp_path / "in"
    (tree / "sub" / "deeper").mkdir(parents=True)
    for path in ("top.png", "sub/middle.png", "sub/deeper/bottom.png"):
        Image.fromarray(few(3)).save(tree / path)
    (tree / "notes.txt").write_text("not a picture")
    flat = kobmp.batch.convert(tree, tmp_path / "flat")
    assert flat.converted == 1 and "left out the folder" in flat.notes[0]
    deep = kobmp.batch.convert(tree, tmp_path / "deep", recursive=True)
    assert deep.converted == 3 and (tmp_path / "deep" / "sub" / "deeper" / "bottom.bmp").is_file()
    named = kobmp.batch.convert([tree / "sub" / "middle.png"], tmp_path / "named")
    assert named.converted == 1 and sorted(os.listdir(tmp_path / "named")) == ["middle.bmp"]
    # The output folder inside an input folder is never searched.
    again = kobmp.batch.convert(tree, tree / "sub", recursive=True, skip_existing=True)
    assert again.total == 1


@pytest.mark.parametrize("inputs, words, error", [
    (["missing.png"], "does not exist", FileNotFoundError),
    (["a.png", "a.bmp"], "would both become", ValueError),
])
def test_plans_that_are_refused_before_any_work(tmp_path, inputs, words, error):
    for name in ("a.png", "a.bmp"):
        Image.fromarray(few(3)).save(tmp_path / name)
    with pytest.raises(error, match=words):
        kobmp.batch.convert([tmp_path / n for n in inputs], tmp_path / "out")
    with pytest.raises(ValueError, match="unknown output type"):
        kobmp.batch.convert(tmp_path / "a.png", tmp_path / "out", to="webp")
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("to, exact", [("png", True), ("tiff", True), ("jpeg", False)])
def test_other_output_types(tmp_path, to, exact):
    picture = np.repeat(np.repeat(few(4, 5, 6), 8, axis=0), 8, axis=1)  # 8 x 8 blocks
    kobmp.save(picture, tmp_path / "picture.bmp")
    summary = kobmp.batch.convert(tmp_path / "picture.bmp", tmp_path / "out", to=to)
    assert summary.ok
    with Image.open(tmp_path / "out" / f"picture.{to}") as written:
        back = np.asarray(written.convert("RGB")).astype(int)
    assert np.array_equal(back, picture) if exact else np.abs(back - picture).mean() < 12


def run_cli(*arguments, **options):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "kobmp", *map(str, arguments)],
                          capture_output=True, text=True, env=environment, **options)


def test_the_command_line(tmp_path):
    (tmp_path / "in").mkdir()
    Image.fromarray(few(4)).save(tmp_path / "in" / "good.png")
    (tmp_path / "in" / "bad.bmp").write_bytes(b"BM" + bytes(10))
    run = run_cli("batch", tmp_path / "in", "--out", tmp_path / "out", "--rle", timeout=120)
    assert run.returncode == 1, run.stderr
    assert f"{tmp_path / 'out' / 'good.bmp'}: 4-bit palette of 4 colours" in run.stdout
    assert f"FAILED {tmp_path / 'in' / 'bad.bmp'}: the module refuses it" in run.stdout
    assert "converted 1 of 2 files" in run.stdout
    run = run_cli("batch", tmp_path / "in" / "good.png", "--out", tmp_path / "out2", "--no-sync",
                  timeout=120)
    assert run.returncode == 0 and "converted 1 of 1 files" in run.stdout
    assert (tmp_path / "out2" / "good.bmp").read_bytes() == \
        (tmp_path / "out" / "good.bmp").read_bytes()
    run = run_cli("batch", "--out", tmp_path / "out", timeout=120)
    assert run.returncode == 2 and "IN" in run.stderr
    run = run_cli("batch", tmp_path / "nothing", "--out", tmp_path / "out", timeout=120)
    assert run.returncode == 2 and "does not exist" in run.stderr


def test_an_interrupted_batch_finishes_the_files_in_hand_and_resumes(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    for n in range(120):
        Image.fromarray(RNG.integers(0, 256, (300, 400, 3), dtype=np.uint8)).save(
            folder / f"picture-{n:03d}.png", compress_level=1)
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    process = subprocess.Popen([sys.executable, "-m", "kobmp", "batch", str(folder), "--out",
                                str(tmp_path / "out"), "-j", "1"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=environment)
    first = process.stdout.readline()
    assert ".bmp: 24-bit" in first
    process.send_signal(signal.SIGINT)
    rest, errors = process.communicate(timeout=120)
    assert process.returncode == 130, errors
    assert "interrupted: converted" in rest and "run it again with --skip-existing" in errors
    written = os.listdir(tmp_path / "out")
    assert 0 < len(written) < 120
    for name in written:  # every output there is complete
        assert kobmp.load(tmp_path / "out" / name).shape == (300, 400, 3)
    run = run_cli("batch", folder, "--out", tmp_path / "out", "--skip-existing", timeout=300)
    assert run.returncode == 0, run.stderr
    assert f"converted {120 - len(written)} of 120 files" in run.stdout
    assert len(os.listdir(tmp_path / "out")) == 120


def test_a_killed_worker_fails_the_file_in_its_hands_alone(tmp_path, monkeypatch):
    """The local pool's other workers go on when one is killed: the file it had taken
    fails with a message, every other file is converted once, and no temporary stays.
    The worker is killed while it holds its file, which it tells by a marker file."""
    if multiprocessing.get_start_method() != "fork":
        pytest.skip("the pool's workers see the test's stand-in only when forked")
    folder = tmp_path / "in"
    folder.mkdir()
    for n in range(12):
        Image.fromarray(RNG.integers(0, 256, (60, 80, 3), dtype=np.uint8)).save(
            folder / f"picture-{n:02d}.png")
    marker, doomed = tmp_path / "holding", str(folder / "picture-05.png")
    real = kobmp.batch.convert_file

    def holding_one(job):
        if job.input == doomed:
            (tmp_path / "pid").write_text(str(os.getpid()))
            os.rename(tmp_path / "pid", marker)  # whole when it appears
            time.sleep(120)
        return real(job)

    def kill_the_holder():
        deadline = time.monotonic() + 60
        while not marker.exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        os.kill(int(marker.read_text()), signal.SIGKILL)

    monkeypatch.setattr(kobmp.batch, "convert_file", holding_one)
    killer = threading.Thread(target=kill_the_holder)
    killer.start()
    summary = kobmp.batch.convert(folder, tmp_path / "out", workers=3)
    killer.join()
    assert summary.failed == [(doomed, f"{doomed}: the worker process ended unexpectedly")]
    assert summary.converted == 11
    assert sorted(r.input for r in summary.results) == sorted(str(p) for p in folder.iterdir())
    assert sorted(os.listdir(tmp_path / "out")) == sorted(
        f"picture-{n:02d}.bmp" for n in range(12) if n != 5)


def test_messages_name_the_file_once_in_words_and_carry_the_readers_warnings(tmp_path, capfd):
    folder = tmp_path / "in"
    folder.mkdir()
    private = TiffImagePlugin.ImageFileDirectory_v2()
    private[65000], private.tagtype[65000] = "ours", 2  # a tag libtiff warns it does not know
    Image.fromarray(few(3)).save(folder / "private.tif", tiffinfo=private)
    (folder / "garbage.png").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(40))
    summary = kobmp.batch.convert(folder, tmp_path / "out", workers=1)
    results = {os.path.basename(r.input): r for r in summary.results}
    private, garbage = results["private.tif"], results["garbage.png"]
    assert private.ok and private.message.endswith(
        "; warning: TIFFReadDirectory: Unknown field with tag 65000 (0xfde8) encountered")
    assert not garbage.ok and garbage.message.count(str(folder / "garbage.png")) == 1
    assert "object at 0x" not in garbage.message and "Errno" not in garbage.message
    assert capfd.readouterr().err == ""  # the workers' stderr too
    vanished = kobmp.batch.in_words(FileNotFoundError(2, "No such file or directory", "x.png"),
                                    "x.png")
    assert vanished == "x.png: no such file or directory"


def test_a_failed_folder_flush_is_reported_and_fails_the_batch(tmp_path, monkeypatch):
    Image.fromarray(few(3)).save(tmp_path / "a.png")
    flush = os.fsync

    def failing_for_folders(fd):
        if stat.S_ISDIR(os.fstat(fd).st_mode):
            raise OSError(errno.EIO, os.strerror(errno.EIO))
        flush(fd)

    monkeypatch.setattr(os, "fsync", failing_for_folders)
    summary = kobmp.batch.convert(tmp_path / "a.png", tmp_path / "out", workers=1)
    assert summary.converted == 1 and not summary.ok and (tmp_path / "out" / "a.bmp").is_file()
    assert summary.unflushed == [(str(tmp_path / "out"), "cannot flush the folder: input/output "
                                  "error; the names of its new outputs may not survive a power "
                                  "cut")]
    assert str(summary).endswith(", 1 folder not flushed")
    assert kobmp.batch.convert(tmp_path / "a.png", tmp_path / "n", sync=False).ok


@pytest.mark.parametrize("workers, error", [(0, ValueError), (-1, ValueError),
                                            (True, TypeError), (2.5, TypeError)])
def test_workers_is_a_number_of_processes(tmp_path, workers, error):
    Image.fromarray(few(3)).save(tmp_path / "a.png")
    with pytest.raises(error, match="workers"):
        kobmp.batch.convert(tmp_path / "a.png", tmp_path / "out", workers=workers)
    assert not (tmp_path / "out").exists()
