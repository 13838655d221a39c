#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs ctest and shows one short line per test program instead of one padded line per
test case; a failing test's whole output is shown as ctest gives it, and the summary.

  ctest_progress.py BUILD_DIR [CTEST ARGUMENTS...]

A test case named PROGRAM.Suite.Case belongs to PROGRAM; a test without a dot is a
program of its own. The exit status is ctest's.
"""
import re
import subprocess
import sys
import time

START = re.compile(r"^\s*Start\s+\d+: ")
RESULT = re.compile(r"^\s*\d+/\d+ Test\s+#\d+: (.+?) \.*\s*(\**)(\w[\w ()]*?)\s+([\d.]+) sec")
LISTED = re.compile(r"^\s*Test\s+#\d+: (.+?)\s*$")


def program_of(test):
    return test.split(".", 1)[0]


def listed_tests(build, extra):
    """The tests ctest would run, by program, so that a program's line comes when its
    last case ends."""
    listing = subprocess.run(["ctest", "--test-dir", build, "-N"] + extra,
                             capture_output=True, text=True)
    counts = {}
    for line in listing.stdout.splitlines():
        match = LISTED.match(line)
        if match:
            program = program_of(match.group(1))
            counts[program] = counts.get(program, 0) + 1
    return counts


def main():
    build, extra = sys.argv[1], sys.argv[2:]
    selection = [a for i, a in enumerate(extra)
                 if a in ("-R", "-E", "-L", "-LE") or (i and extra[i - 1] in ("-R", "-E", "-L", "-LE"))]
    expected = listed_tests(build, selection)
    done = {}
    failed = {}
    skipped = {}
    started = time.monotonic()
    print(f"tests in {build}: {sum(expected.values())} in {len(expected)} programs", flush=True)
    # A test that hangs fails after 20 minutes instead of holding the run to its end.
    command = ["ctest", "--test-dir", build, "--output-on-failure", "--timeout", "1200",
               "--test-output-size-failed", "100000000"] + extra
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True, errors="replace", bufsize=1)
    in_summary = False
    in_failure = False
    pending = []  # programs' lines, held back until a failing test's output has passed

    def flush():
        for text in pending:
            print(text, flush=True)
        pending.clear()

    for line in process.stdout:
        if line.startswith(("Test project ", "Internal ctest changing")):
            continue
        if START.match(line):
            flush()
            in_failure = False
            continue
        if not line.strip() and not in_failure and not in_summary:
            continue
        result = RESULT.match(line)
        if result and not in_summary:
            flush()
            test, status = result.group(1), result.group(3).strip()
            program = program_of(test)
            done[program] = done.get(program, 0) + 1
            # A test that finds what it needs missing says so and is skipped: no failure.
            if status == "Skipped":
                skipped[program] = skipped.get(program, 0) + 1
            in_failure = status not in ("Passed", "Skipped")
            if in_failure:
                failed[program] = failed.get(program, 0) + 1
                sys.stdout.write(line)  # the failing test's output follows
            if done[program] == expected.get(program, done[program]):
                passed = done[program] - failed.get(program, 0) - skipped.get(program, 0)
                if done[program] == 1:
                    outcome = ("FAILED" if program in failed else
                               "skipped" if program in skipped else "passed")
                    pending.append(f"  {program}: {outcome}")
                else:
                    note = f", {failed[program]} FAILED" if program in failed else ""
                    if program in skipped:
                        note += f", {skipped[program]} skipped"
                    pending.append(f"  {program}: {passed} of {done[program]} passed{note}")
            continue
        if re.match(r"^\d+% tests passed", line):
            flush()
            print()
            in_summary = True
        sys.stdout.write(line)
        sys.stdout.flush()
    flush()
    status = process.wait()
    print(f"tests in {build} took {time.monotonic() - started:.1f} s", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
