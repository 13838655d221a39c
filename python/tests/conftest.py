# SPDX-License-Identifier: MIT
"""What the package's tests share: the module of the build under test, and kohost's."""
import os
import shutil

import pytest

import kobmp


def kohost_path():
    """kohost of the build under test (KOBMP_KOHOST, as CTest passes it: "none" when the
    build has none), else build/linux's."""
    if "KOBMP_KOHOST" in os.environ:
        given = os.environ["KOBMP_KOHOST"]
        return given if os.access(given, os.X_OK) else None
    here = os.path.dirname(os.path.abspath(__file__))
    built = os.path.join(here, "..", "..", "build", "linux", "bin", "kohost")
    return built if os.access(built, os.X_OK) else shutil.which("kohost")


@pytest.fixture
def kohost():
    path = kohost_path()
    if path is None:
        pytest.skip("kohost is not built (make linux)")
    return path


@pytest.fixture(autouse=True)
def no_blocks_left():
    """Every test gives back the module's memory blocks it was handed."""
    kobmp.module_info()
    before = kobmp._host.live_blocks()
    yield
    assert kobmp._host.live_blocks() == before
