# SPDX-License-Identifier: MIT
"""The documented install, offline: a virtual environment with the system's packages, the
package installed into it by pip from the repository's python/ folder (the module built
from the repository's sources), and imported from there."""
import ast
import os
import shutil
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))


def test_pip_installs_the_package_with_its_module_into_a_venv(tmp_path):
    environment = tmp_path / "env"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(environment)],
                   check=True, timeout=300)
    # Nothing is downloaded: pip may not look at any index.
    settings = {k: v for k, v in os.environ.items()
                if k not in ("KOBMP_MODULE", "PYTHONPATH", "PIP_INDEX_URL")}
    settings.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    install = subprocess.run([str(environment / "bin" / "pip"), "install", "--no-build-isolation",
                              "./python"], cwd=REPOSITORY, env=settings, capture_output=True,
                             text=True, timeout=1200)
    assert install.returncode == 0, install.stdout[-3000:] + install.stderr[-3000:]
    check = subprocess.run(
        [str(environment / "bin" / "python"), "-c",
         "import kobmp, numpy\n"
         "print(kobmp.__file__)\n"
         "print(kobmp.module_info().path)\n"
         "picture = numpy.zeros((3, 4, 3), numpy.uint8)\n"
         "picture[1] = (9, 8, 7)\n"
         "assert (kobmp.load(kobmp.save(picture, rle=True)) == picture).all()\n"],
        cwd=tmp_path, env=settings, capture_output=True, text=True, timeout=120)
    assert check.returncode == 0, check.stderr
    package, module = check.stdout.split()
    assert package.startswith(str(environment)) and module.startswith(str(environment))
    assert module.endswith("kobmp.so") and sys.platform.startswith("linux")


def run_python(code, cwd):
    settings = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    return subprocess.run(["/usr/bin/python3", "-c", code], cwd=cwd, env=settings,
                          capture_output=True, text=True, timeout=120)


def test_the_source_folder_and_a_missing_numpy_are_named(tmp_path):
    """Imported from the sources without a build, or with no numpy: one clear line."""
    shutil.copytree(os.path.join(REPOSITORY, "python", "kobmp"), tmp_path / "kobmp",
                    ignore=shutil.ignore_patterns("*.so", "__pycache__"))
    unbuilt = run_python("import kobmp", tmp_path)
    assert unbuilt.returncode == 1
    assert "ImportError: kobmp: its extension kobmp._host is not built in" in unbuilt.stderr
    assert "make python" in unbuilt.stderr.splitlines()[-1]
    no_numpy = run_python("import sys; sys.modules['numpy'] = None; import kobmp", tmp_path)
    assert no_numpy.stderr.splitlines()[-1].startswith("ImportError: kobmp needs numpy")
    setup = run_python("import sys; sys.modules['numpy'] = None; sys.argv = ['setup.py']; "
                       "exec(open('setup.py').read())", os.path.join(REPOSITORY, "python"))
    assert setup.returncode == 1 and "needs numpy's headers" in setup.stderr


@pytest.mark.parametrize("variables, jobs", [({"KOBMP_JOBS": "3"}, 3),
                                             ({"CMAKE_BUILD_PARALLEL_LEVEL": "2"}, 2),
                                             ({"KOBMP_JOBS": "5", "CMAKE_BUILD_PARALLEL_LEVEL": "2"},
                                              5),
                                             ({}, os.cpu_count())])
def test_the_modules_build_takes_its_jobs_from_the_environment(variables, jobs, monkeypatch):
    source = open(os.path.join(REPOSITORY, "python", "setup.py")).read()
    tree = ast.parse(source)
    [function] = [node for node in tree.body if getattr(node, "name", "") == "build_jobs"]
    space = {"os": os}
    exec(compile(ast.Module([function], []), "setup.py", "exec"), space)
    for name in ("KOBMP_JOBS", "CMAKE_BUILD_PARALLEL_LEVEL"):
        monkeypatch.delenv(name, raising=False)
    for name, value in variables.items():
        monkeypatch.setenv(name, value)
    assert space["build_jobs"]() == jobs
    monkeypatch.setenv("KOBMP_JOBS", "0")
    with pytest.raises(SystemExit, match="KOBMP_JOBS"):
        space["build_jobs"]()
