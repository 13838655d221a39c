# SPDX-License-Identifier: MIT
"""A batch on a Dask cluster of three worker processes on the loopback, one of them killed
in the middle: every file is converted exactly once, complete, with kohost's bytes."""
import logging
import os
import signal
import subprocess
import sys
import time

import numpy as np
import psutil
import pytest
from PIL import Image

import kobmp
import kobmp.batch
from conftest import kohost_path

distributed = pytest.importorskip("distributed")

FILES = 36


def make_pictures(folder):
    rng = np.random.default_rng(21)
    folder.mkdir()
    for n in range(FILES):
        photo = rng.integers(0, 256, (800, 1200, 3), dtype=np.uint8)
        if n % 3 == 0:
            Image.fromarray(photo).save(folder / f"photo-{n:02d}.png", compress_level=1)
        elif n % 3 == 1:
            Image.fromarray(photo).save(folder / f"photo-{n:02d}.jpg", quality=90)
        else:
            kobmp.save(photo // 32 * 32, folder / f"photo-{n:02d}.bmp")


def reference_outputs(folder, out):
    """kohost's outputs when it is built, else the local pool's."""
    kohost = kohost_path()
    if kohost is not None:
        subprocess.run([kohost, "--no-store", "--quiet", "batch", str(folder), "--out", str(out)],
                       check=True, timeout=120)
    else:
        assert kobmp.batch.convert(folder, out).ok
    return {name: (out / name).read_bytes() for name in os.listdir(out)}


@pytest.fixture
def cluster():
    """Three worker processes with a nanny each, which starts a killed worker again; the
    processes left when the test ends, if any, are ended."""
    me = psutil.Process()
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None,
                                  silence_logs=logging.CRITICAL) as local:
        with distributed.Client(local, timeout="30s") as client:
            client.wait_for_workers(3, timeout=60)
            yield client
    deadline = time.monotonic() + 20
    left = []
    while time.monotonic() < deadline:
        left = [p for p in me.children(recursive=True)
                if "resource_tracker" not in " ".join(p.cmdline())]
        if not left:
            break
        time.sleep(0.2)
    for process in left:
        process.kill()
    assert left == [], "the cluster left processes behind"


def test_a_worker_killed_mid_batch_loses_nothing(tmp_path, cluster):
    make_pictures(tmp_path / "in")
    expected = reference_outputs(tmp_path / "in", tmp_path / "reference")
    pids = cluster.run(os.getpid)
    killed = []

    def kill_one_busy_worker(result, done, total):
        if killed or done < 3:
            return
        busy = [(address, keys) for address, keys in cluster.processing().items() if keys]
        if busy:
            address, keys = busy[0]
            os.kill(pids[address], signal.SIGKILL)
            killed.append((pids[address], keys))

    summary = kobmp.batch.convert(tmp_path / "in", tmp_path / "out", client=cluster, timeout=120,
                                  progress=kill_one_busy_worker)
    assert len(killed) == 1 and not psutil.pid_exists(killed[0][0])
    # A task of the killed worker was lost with it, and ran again elsewhere.
    story = cluster.run_on_scheduler(
        lambda keys, dask_scheduler: [(t[0], t[2]) for t in dask_scheduler.story(*keys)],
        killed[0][1])
    runs = [key for key, state in story if state == "processing"]
    assert any(runs.count(key) >= 2 for key in killed[0][1])
    assert summary.failed == [] and summary.converted == FILES and summary.ok
    assert sorted(r.input for r in summary.results) == sorted(
        str(tmp_path / "in" / name) for name in os.listdir(tmp_path / "in"))
    written = {name: (tmp_path / "out" / name).read_bytes()
               for name in os.listdir(tmp_path / "out")}
    assert sorted(written) == sorted(expected)  # no temporary, nothing twice
    assert [name for name in written if written[name] != expected[name]] == []


def test_a_timeout_settles_every_file_against_the_disk(tmp_path, cluster):
    """The time runs out with files in hand: each file is converted (its output whole,
    kohost's bytes) or failed with no output, nothing appears after the batch returns,
    no temporary stays, and a rerun with skip_existing completes the set."""
    make_pictures(tmp_path / "in")
    expected = reference_outputs(tmp_path / "in", tmp_path / "reference")
    start = time.monotonic()
    assert kobmp.batch.convert(tmp_path / "in", tmp_path / "whole", client=cluster).ok
    timeout = round((time.monotonic() - start) / 3, 3)  # a third of the files, or so
    told = []
    summary = kobmp.batch.convert(tmp_path / "in", tmp_path / "out", client=cluster,
                                  timeout=timeout, progress=lambda r, done, total: told.append(r))
    at_return = sorted(os.listdir(tmp_path / "out"))
    time.sleep(2)
    assert sorted(os.listdir(tmp_path / "out")) == at_return
    assert len(told) == FILES and len(summary.results) == FILES
    converted = {os.path.basename(r.output) for r in summary.results if r.ok}
    assert len(converted) < FILES and summary.converted == len(converted)
    assert sorted(converted) == at_return  # outputs that exist are those converted
    for result in summary.results:
        if not result.ok:
            assert result.message.endswith(f"not converted within {timeout} s"), result.message
    assert all((tmp_path / "out" / n).read_bytes() == expected[n] for n in at_return)
    rerun = kobmp.batch.convert(tmp_path / "in", tmp_path / "out", client=cluster,
                                skip_existing=True)
    assert rerun.ok and rerun.skipped == len(converted)
    written = {n: (tmp_path / "out" / n).read_bytes() for n in os.listdir(tmp_path / "out")}
    assert written == expected


def test_a_client_killed_mid_batch_leaves_whole_outputs_and_a_rerun_completes_them(tmp_path,
                                                                                  cluster):
    """The batch's own process, on the cluster, killed outright after its third file:
    the tasks it left in hand finish or not, every output that exists is whole and
    kohost's, no temporary stays, and a rerun with skip_existing completes the set."""
    make_pictures(tmp_path / "in")
    expected = reference_outputs(tmp_path / "in", tmp_path / "reference")
    package = os.path.dirname(os.path.dirname(kobmp.__file__))
    command = subprocess.Popen(
        [sys.executable, "-m", "kobmp", "batch", str(tmp_path / "in"), "--out",
         str(tmp_path / "out"), "--scheduler", cluster.scheduler.address],
        stdout=subprocess.PIPE, text=True,
        env={**os.environ, "PYTHONPATH": os.pathsep.join([package, os.environ.get("PYTHONPATH",
                                                                                  "")])})
    lines = [command.stdout.readline() for _ in range(3)]
    command.kill()
    command.wait(30)
    assert all(line.strip() for line in lines), lines
    time.sleep(3)  # what the cluster had in hand ends
    written = {n: (tmp_path / "out" / n).read_bytes() for n in os.listdir(tmp_path / "out")}
    assert 3 <= len(written) and [n for n in written if written[n] != expected[n]] == []
    rerun = kobmp.batch.convert(tmp_path / "in", tmp_path / "out", client=cluster,
                                skip_existing=True)
    assert rerun.ok and rerun.skipped >= 3
    written = {n: (tmp_path / "out" / n).read_bytes() for n in os.listdir(tmp_path / "out")}
    assert written == expected


def _started(command, tmp_path, name):
    log = open(tmp_path / f"{name}.log", "w")
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, cwd=tmp_path,
                            start_new_session=True)


def test_a_scheduler_killed_mid_batch_leaves_whole_outputs_and_a_rerun_completes_them(
        tmp_path):
    """A cluster of its own processes (a scheduler and two workers), the scheduler killed
    outright after the batch's third file: every output that exists is whole and
    kohost's, no temporary stays, and a rerun on a new cluster completes the set."""
    make_pictures(tmp_path / "in")
    expected = reference_outputs(tmp_path / "in", tmp_path / "reference")
    address_file = tmp_path / "scheduler.json"
    scheduler = _started([sys.executable, "-m", "distributed.cli.dask_scheduler", "--host",
                          "127.0.0.1", "--port", "0", "--no-dashboard", "--scheduler-file",
                          str(address_file)], tmp_path, "scheduler")
    package = os.path.dirname(os.path.dirname(kobmp.__file__))
    settings = {**os.environ, "PYTHONPATH": package}
    workers = subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file",
         str(address_file), "--nworkers", "2", "--nthreads", "1", "--no-dashboard",
         "--death-timeout", "5"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=settings, start_new_session=True)
    batch = None
    try:
        with distributed.Client(scheduler_file=str(address_file), timeout="60s") as client:
            client.wait_for_workers(2, timeout=60)
            address = client.scheduler.address
        batch = subprocess.Popen([sys.executable, "-m", "kobmp", "batch", str(tmp_path / "in"),
                                  "--out", str(tmp_path / "out"), "--scheduler", address],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                 env=settings)
        lines = [batch.stdout.readline() for _ in range(3)]
        scheduler.kill()
        assert all(line.strip() for line in lines), lines
        workers.wait(60)  # they end once the scheduler is gone for their death timeout
    finally:  # whatever is left of the cluster and the batch, whatever failed
        for process in (batch, workers, scheduler):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait(30)
        for group in (workers, scheduler):
            try:
                os.killpg(group.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    written = {n: (tmp_path / "out" / n).read_bytes() for n in os.listdir(tmp_path / "out")}
    assert 3 <= len(written) and [n for n in written if written[n] != expected[n]] == []
    rerun = kobmp.batch.convert(tmp_path / "in", tmp_path / "out", skip_existing=True)
    assert rerun.ok and rerun.skipped == len(written)
    assert {n: (tmp_path / "out" / n).read_bytes() for n in os.listdir(tmp_path / "out")} \
        == expected
