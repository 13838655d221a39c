# SPDX-License-Identifier: MIT
"""kobmp.batch and kohost batch write the same files, byte for byte, with the same lines,
on a folder of pictures as real writers leave them: with and without --rle and
--force24, on the local pool and on a Dask cluster."""
import logging
import os
import subprocess

import pytest

import kobmp.batch
import real_pictures

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def pictures(tmp_path_factory):
    folder = tmp_path_factory.mktemp("real") / "pictures"
    return folder, real_pictures.make(folder)


def _written(folder):
    return {name: (folder / name).read_bytes() for name in sorted(os.listdir(folder))}


def test_the_batch_writes_kohosts_files_with_its_lines(pictures, tmp_path, kohost):
    folder, names = pictures
    assert len(names) >= 296
    expected_names = sorted(os.path.splitext(name)[0] + ".bmp" for name in names)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=logging.CRITICAL) as cluster, \
            distributed.Client(cluster) as client:
        for flags in ([], ["--rle"], ["--force24"]):
            out = tmp_path / ("kohost" + "".join(flags))
            run = subprocess.run([kohost, "--no-store", "batch", str(folder), "--out", str(out),
                                  *flags], capture_output=True, text=True, check=True,
                                 timeout=300)
            theirs = _written(out)
            assert sorted(theirs) == expected_names
            their_lines = sorted(line[len(str(out)) + 1:] for line in run.stdout.splitlines()
                                 if line.startswith(str(out)))
            for where, runner in (("local", None), ("cluster", client)):
                ours_at = tmp_path / (where + "".join(flags))
                summary = kobmp.batch.convert(folder, ours_at, client=runner,
                                              rle="--rle" in flags, force24="--force24" in flags)
                assert summary.ok and summary.converted == len(names), (where, flags, summary)
                ours = _written(ours_at)
                assert sorted(ours) == expected_names, (where, flags)
                assert [n for n in ours if ours[n] != theirs[n]] == [], (where, flags)
                our_lines = sorted(f"{os.path.relpath(r.output, ours_at)}: {r.message}"
                                   for r in summary.results)
                assert our_lines == their_lines, (where, flags)
