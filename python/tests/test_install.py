"""The documented install, offline: a virtual environment with the system's packages, the
package installed into it by pip from the repository's python/ folder (the module built
from the repository's sources), and imported from there."""
import os
import subprocess
import sys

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
