# SPDX-License-Identifier: MIT
"""Threads: the interpreter's lock is released while the module works, and each thread
has its own current error."""
import struct
import sys
import threading

import numpy as np

import kobmp
from bmp_fixtures import direct


def test_each_thread_gets_its_own_refusal_and_pictures():
    """Threads load good files and refuse bad ones at once; every refusal is its own."""
    good = direct(np.arange(4 * 6 * 3, dtype=np.uint8).reshape(4, 6, 3))
    expected = kobmp.load(good)
    failures = []

    def work(number):
        bad = bytearray(good)
        struct.pack_into("<i", bad, 22, -number)  # top-down, with this thread's height
        for _ in range(300):
            try:
                kobmp.load(bytes(bad), classic=True)
                failures.append(f"thread {number}: a top-down file loaded")
            except kobmp.BmpError as error:
                if error.message != f"[kobmp] (height={-number})":
                    failures.append(f"thread {number}: {error.message}")
            if not np.array_equal(kobmp.load(good), expected):
                failures.append(f"thread {number}: wrong pixels")
            kobmp.save(expected, rle=number % 2 == 0)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(1, 9)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_the_lock_is_released_while_the_module_decodes():
    """Another thread runs Python code while the module decodes. With a switch interval
    far longer than a load, a thread that waits for the interpreter's lock gets it from
    the loading thread only when that gives it up: inside the module's call, or never
    until the loads are over."""
    file = kobmp.save(np.full((2000, 2000, 3), 7, np.uint8), force24=True)
    steps = [0]
    running = threading.Event()
    stop = threading.Event()

    def count():
        running.set()
        while not stop.is_set():
            steps[0] += 1

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.1)
    counter = threading.Thread(target=count)
    counts = []
    try:
        counter.start()
        running.wait()  # the counter now holds the lock or waits for it
        # Rounds of five loads, each far shorter than the switch interval: on a busy
        # machine the counter's thread may get no processor in one round, never in all
        # of them while the lock is free during the loads.
        for _ in range(20):
            before = steps[0]
            for _ in range(5):
                kobmp.load(file)
            counts.append(steps[0] - before)
            if counts[-1] > 1000:
                break
    finally:
        stop.set()
        counter.join()
        sys.setswitchinterval(interval)
    assert max(counts) > 1000, counts
