# SPDX-License-Identifier: MIT
"""The extension, kobmp._host, and the module beside it in the package's folder.

The module comes from KOBMP_MODULE when that names a built kobmp.so (``make python``
passes the one of build/linux), else it is built here with CMake from the repository's
sources (the repository being the folder above this one, or KOBMP_SOURCE_DIR): only its
target, in a Release build of its own under the build folder, on KOBMP_JOBS (or CMake's
own CMAKE_BUILD_PARALLEL_LEVEL) parallel jobs, else one per core.

The version is the project's one, from the top-level CMakeLists.txt; the build writes it
into kobmp/_version.py. A source distribution carries the module's sources (in
module-source/), so that a wheel builds from it alone.
"""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup

try:
    import numpy
except ImportError:
    raise SystemExit("kobmp: building the package needs numpy's headers, and this Python has no "
                     "numpy. On Debian: apt-get install python3-numpy, and make the venv with "
                     "--system-site-packages (doc/python.md); elsewhere install numpy first, "
                     "then the package with --no-build-isolation.") from None
from setuptools.command.build_ext import build_ext
from setuptools.command.build_py import build_py
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE_FILE = "kobmp.dll" if sys.platform == "win32" else "kobmp.so"
ENGINE_FILE = "kobmp-convert.dll" if sys.platform == "win32" else "libkobmp-convert.so"
# What the module's build reads: the top-level CMake file and the folders it adds.
MODULE_SOURCES = ["CMakeLists.txt", "LICENSE", "cmake", "include", "platform", "host", "codec",
                  "module", "hostcheck", "fileutil", "kit", "refhost", "tools", "engine"]


def source_dir():
    if "KOBMP_SOURCE_DIR" in os.environ:
        return os.environ["KOBMP_SOURCE_DIR"]
    repository = os.path.dirname(HERE)
    if os.path.isfile(os.path.join(repository, "module", "CMakeLists.txt")):
        return repository
    return os.path.join(HERE, "module-source")  # an unpacked source distribution


SOURCE_DIR = source_dir()


def project_version():
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as cmake:
        found = re.search(r"project\(kobmp VERSION ([0-9.]+)", cmake.read())
    if not found:
        raise SystemExit(f"kobmp: no project version in {SOURCE_DIR}/CMakeLists.txt")
    return found.group(1)


VERSION = project_version()


def write_version(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "_version.py"), "w", encoding="utf-8") as out:
        out.write(f'__version__ = "{VERSION}"\n')


class BuildPyWithVersion(build_py):
    def run(self):
        super().run()
        write_version(os.path.join(self.build_lib, "kobmp"))


class SdistWithModuleSources(sdist):
    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        # The licence at the top, where the wheel built from here takes it from.
        shutil.copyfile(os.path.join(SOURCE_DIR, "LICENSE"), os.path.join(base_dir, "LICENSE"))
        target = os.path.join(base_dir, "module-source")
        os.makedirs(target, exist_ok=True)
        for name in MODULE_SOURCES:
            source = os.path.join(SOURCE_DIR, name)
            if os.path.isdir(source):
                shutil.copytree(source, os.path.join(target, name),
                                ignore=shutil.ignore_patterns("__pycache__"))
            else:
                shutil.copyfile(source, os.path.join(target, name))


class BuildWithModule(build_ext):
    def run(self):
        super().run()
        module = os.environ.get("KOBMP_MODULE") or self.build_module()
        folder = os.path.join(HERE if self.inplace else self.build_lib, "kobmp")
        write_version(folder)
        shutil.copyfile(module, os.path.join(folder, MODULE_FILE))
        # kohost's conversion, which kobmp.convert calls: KOBMP_ENGINE, else built here.
        engine = os.environ.get("KOBMP_ENGINE") or self.build_engine()
        shutil.copyfile(engine, os.path.join(folder, ENGINE_FILE))

    def build_module(self):
        if not os.path.isfile(os.path.join(SOURCE_DIR, "module", "CMakeLists.txt")):
            raise SystemExit(f"kobmp: the module's sources are not in {SOURCE_DIR}; build from "
                             f"the repository's python/ folder, or give KOBMP_MODULE=PATH of a "
                             f"built {MODULE_FILE}")
        build = os.path.join(os.path.abspath(self.build_temp), "kobmp-module")
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build, *generator,
                        "-DCMAKE_BUILD_TYPE=Release", "-DKOBMP_BUILD_TESTS=OFF",
                        "-DKOBMP_BUILD_TOOLS=OFF", "-DKOBMP_BUILD_DESKTOP=OFF"], check=True)
        subprocess.run(["cmake", "--build", build, "--target", "kobmp", "-j", str(build_jobs())],
                       check=True)
        return os.path.join(build, "bin", MODULE_FILE)

    def build_engine(self):
        """The conversion library, in the module's build folder with kohost's code on."""
        build = os.path.join(os.path.abspath(self.build_temp), "kobmp-module")
        subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", build, "-DKOBMP_BUILD_TOOLS=ON"],
                       check=True)
        subprocess.run(["cmake", "--build", build, "--target", "kobmp_convert"], check=True)
        return os.path.join(build, "bin", ENGINE_FILE)


def build_jobs():
    """The parallel jobs of the module's build: KOBMP_JOBS, else CMAKE_BUILD_PARALLEL_LEVEL,
    else one per core."""
    for name in ("KOBMP_JOBS", "CMAKE_BUILD_PARALLEL_LEVEL"):
        given = os.environ.get(name, "").strip()
        if given:
            if not given.isdigit() or int(given) < 1:
                raise SystemExit(f"kobmp: {name} is a number of jobs of at least 1, not {given!r}")
            return int(given)
    return os.cpu_count() or 2


SOURCES = ["current_error.c", "extension.c", "file_writeback.c", "ko_call.c", "large_memory.c", "load_target.c",
           "memory_blocks.c", "module_library.c", "option_list.c", "pixel_arrays.c"]

setup(
    version=VERSION,
    packages=["kobmp"],
    package_data={"kobmp": ["py.typed"]},
    ext_modules=[
        Extension(
            "kobmp._host",
            sources=[os.path.join("src", name) for name in SOURCES],
            # numpy's headers: loads make their arrays themselves (src/pixel_arrays.c).
            include_dirs=[os.path.join(SOURCE_DIR, "include"), numpy.get_include()],
            extra_compile_args=["-std=c11", "-Wall", "-Wextra"] if sys.platform != "win32" else [],
            libraries=["dl"] if sys.platform.startswith("linux") else [],
        )
    ],
    cmdclass={"build_ext": BuildWithModule, "build_py": BuildPyWithVersion,
              "sdist": SdistWithModuleSources},
)
