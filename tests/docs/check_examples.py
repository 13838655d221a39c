# SPDX-License-Identifier: MIT
"""Runs the examples of a document and compares what they print with what it shows.

    check_examples.py BIN_DIR REPOSITORY DOCUMENT...

Each ```console block is a session: a line "$ COMMAND" is run by bash, and the lines
after it, up to the next command, are what it must print (standard output and error
together, as a terminal shows them). The commands of one document run one after the
other in one scratch folder, as a reader runs them in the repository's folder: the
repository's examples/, samples/, scripts/ and tests/ are there under their own names, build/linux/
is the build tree that holds BIN_DIR and build/windows/ the repository's, when it has
one. `kohost` and the programs of BIN_DIR are on the PATH, `python3` is the interpreter
that runs this script, PYTHONPATH is passed on as given (CTest gives it the Python
package it built), and the settings store is one of their own. HTML comments just before
a block change how it is taken:
    <!-- example: not run -->          the block is shown, not run (it needs a person, or
                                       builds in the repository)
    <!-- example: any order -->        its lines may come in any order (a batch's threads)
    <!-- example: only if COMMAND -->  it runs only when COMMAND succeeds in the scratch
                                       folder (kohost.exe is built and wine starts, the
                                       Python package can be imported), and is named as
                                       skipped otherwise; what COMMAND prints is not shown
Times ("0.4 s") and counts of threads or workers ("on 15 threads") may differ from the
document's. A failure shows the first 40 lines of what the command printed.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

VARIABLE = [
    (re.compile(r"\b\d+(\.\d+)? s\b"), "<seconds> s"),
    (re.compile(r"\bon \d+ (thread|worker)s?\b"), r"on <n> \1s"),
]
MARKER = re.compile(r"\s*<!-- example: (not run|any order|only if (.+?)) -->\s*")
SHOWN_LINES = 40


def normalised(text):
    for pattern, replacement in VARIABLE:
        text = pattern.sub(replacement, text)
    return text.rstrip()


def sessions(document):
    """(line number, markers, [(command, expected lines)]) for each console block; the
    markers map "not run", "any order" and "only if" to True or the condition."""
    lines = document.read_text().splitlines()
    markers, i = {}, 0
    while i < len(lines):
        line = lines[i]
        marker = MARKER.fullmatch(line)
        if marker:
            name = "only if" if marker.group(2) else marker.group(1)
            markers[name] = marker.group(2) or True
        elif line.startswith("```console"):
            start, steps, i = i + 1, [], i + 1
            while i < len(lines) and not lines[i].startswith("```"):
                if lines[i].startswith("$ "):
                    steps.append((lines[i][2:], []))
                elif steps:
                    steps[-1][1].append(lines[i])
                i += 1
            yield start, markers, steps
            markers = {}
        elif line.strip():
            markers = {}
        i += 1


def scratch_folder(bin_dir, repository):
    """The folder the commands run in, and the environment they run with."""
    root = pathlib.Path(tempfile.mkdtemp(prefix="kobmp-examples-"))
    folder = root / "repository"
    (folder / "build").mkdir(parents=True)
    for name in ("examples", "samples", "scripts", "tests"):
        (folder / name).symlink_to(repository / name)
    (folder / "build" / "linux").symlink_to(bin_dir.parent)
    if (repository / "build" / "windows").is_dir():
        (folder / "build" / "windows").symlink_to(repository / "build" / "windows")
    (root / "home").mkdir()
    (root / "python").mkdir()
    (root / "python" / "python3").symlink_to(sys.executable)
    environment = dict(os.environ)
    environment.update({
        "PATH": os.pathsep.join([str(bin_dir), str(root / "python"), environment.get("PATH", "")]),
        "HOME": str(root / "home"),
        "KOHOST_STORE": str(root / "home" / "settings.txt"),
        "LC_ALL": "C.UTF-8",
        "COLUMNS": "80",
    })
    environment.pop("XDG_CONFIG_HOME", None)
    return root, folder, environment


def shown(text):
    lines = text.splitlines()
    if len(lines) <= SHOWN_LINES:
        return text
    return "\n".join(lines[:SHOWN_LINES] + [f"[... {len(lines) - SHOWN_LINES} more lines]"])


def run_document(document, bin_dir, repository):
    root, folder, environment = scratch_folder(bin_dir, repository)

    def run(command, output=subprocess.PIPE):
        return subprocess.run(["bash", "-c", command], cwd=folder, env=environment,
                              stdin=subprocess.DEVNULL, stdout=output,
                              stderr=subprocess.STDOUT, text=True, timeout=300)

    failures = []
    try:
        for start, markers, steps in sessions(document):
            if markers.get("not run"):
                continue
            condition = markers.get("only if")
            # Only its status counts; its output goes nowhere, so that a process it leaves
            # running (wine's system processes, when it starts wine) holds no pipe of ours.
            if condition and run(condition, subprocess.DEVNULL).returncode != 0:
                print(f"{document.name}:{start}: skipped, since `{condition}` fails here")
                continue
            for command, expected in steps:
                want = normalised("\n".join(expected))
                got = normalised(run(command).stdout)
                if markers.get("any order"):
                    want = "\n".join(sorted(want.splitlines()))
                    got = "\n".join(sorted(got.splitlines()))
                if want != got:
                    failures.append(f"{document.name}:{start}: $ {command}\n"
                                    f"--- the document shows:\n{want}\n"
                                    f"--- it printed:\n{shown(got)}\n")
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return failures


def main(bin_dir, repository, *documents):
    bin_dir, repository = pathlib.Path(bin_dir).resolve(), pathlib.Path(repository).resolve()
    failures = []
    for document in documents:
        failures += run_document(pathlib.Path(document), bin_dir, repository)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
