"""Runs the examples of a document and compares what they print with what it shows.

    check_examples.py BIN_DIR REPOSITORY DOCUMENT...

Each ```console block is a session: a line "$ COMMAND" is run by bash, and the lines
after it, up to the next command, are what it must print (standard output and error
together, as a terminal shows them). The commands of one document run one after the
other in one scratch folder, with `kohost` and the programs of BIN_DIR on the PATH, the
repository's samples/ and build/linux/bin/ reachable under their own names, and a
settings store of their own. An HTML comment just before a block changes how it is
taken:
    <!-- example: not run -->         the block is shown, not run (needs a person: Ctrl-C)
    <!-- example: any order -->       its lines may come in any order (a batch's threads)
Times ("0.4 s") and thread counts ("on 15 threads") may differ from the document's.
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
    (re.compile(r"\bon \d+ threads?\b"), "on <n> threads"),
]


def normalised(text):
    for pattern, replacement in VARIABLE:
        text = pattern.sub(replacement, text)
    return text.rstrip()


def sessions(document):
    """(line number, mode, [(command, expected lines)]) for each console block."""
    lines = document.read_text().splitlines()
    mode, i = "run", 0
    while i < len(lines):
        line = lines[i]
        marker = re.fullmatch(r"\s*<!-- example: (not run|any order) -->\s*", line)
        if marker:
            mode = marker.group(1)
        elif line.startswith("```console"):
            start, steps, i = i + 1, [], i + 1
            while i < len(lines) and not lines[i].startswith("```"):
                if lines[i].startswith("$ "):
                    steps.append((lines[i][2:], []))
                elif steps:
                    steps[-1][1].append(lines[i])
                i += 1
            yield start, mode, steps
            mode = "run"
        elif line.strip():
            mode = "run"
        i += 1


def scratch_folder(bin_dir, repository):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="kobmp-examples-"))
    (folder / "samples").symlink_to(repository / "samples")
    (folder / "build" / "linux").mkdir(parents=True)
    (folder / "build" / "linux" / "bin").symlink_to(bin_dir)
    return folder


def run_document(document, bin_dir, repository):
    folder = scratch_folder(bin_dir, repository)
    environment = dict(os.environ)
    environment.update({
        "PATH": f"{bin_dir}{os.pathsep}{environment.get('PATH', '')}",
        "HOME": str(folder / "home"),
        "KOHOST_STORE": str(folder / "home" / "settings.txt"),
        "LC_ALL": "C.UTF-8",
        "COLUMNS": "80",
    })
    environment.pop("XDG_CONFIG_HOME", None)
    failures = []
    try:
        for start, mode, steps in sessions(document):
            if mode == "not run":
                continue
            for command, expected in steps:
                result = subprocess.run(["bash", "-c", command], cwd=folder, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, timeout=300)
                want = normalised("\n".join(expected))
                got = normalised(result.stdout)
                if mode == "any order":
                    want = "\n".join(sorted(want.splitlines()))
                    got = "\n".join(sorted(got.splitlines()))
                if want != got:
                    failures.append(f"{document.name}:{start}: $ {command}\n"
                                    f"--- the document shows:\n{want}\n"
                                    f"--- it printed:\n{got}\n")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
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
