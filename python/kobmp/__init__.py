# SPDX-License-Identifier: MIT
"""kobmp: BMP files to numpy arrays and back, through the kobmp module.

The package is a host of the module: it loads ``kobmp.so`` (``kobmp.dll``) from its own
folder and serves the module's requests itself. ::

    import kobmp
    pixels = kobmp.load("picture.bmp")        # (height, width, 3) uint8, RGB
    kobmp.save(pixels, "copy.bmp", rle=True)  # the smallest file the module makes

``kobmp.pillow.register()`` makes Pillow read and write BMP files through the module;
``kobmp.batch.convert`` (and ``python3 -m kobmp batch``) converts many files, on a local
process pool or a Dask cluster. The interpreter's lock is released around every call
into the module, so threads load and save in parallel.
"""
from typing import Any, Iterator, List, Optional, Tuple, cast

try:
    import numpy as _numpy  # noqa: F401 - the package's arrays, and its extension's
except ImportError:
    raise ImportError("kobmp needs numpy, and this Python has none: on Debian, apt-get install "
                      "python3-numpy (and make a venv with --system-site-packages); elsewhere, "
                      "pip install numpy") from None
try:
    from . import _host  # noqa: F401
except ImportError as missing:
    raise ImportError(f"kobmp: its extension kobmp._host is not built in {__path__[0]}: this is "
                      f"the package's source folder. Build it in place with 'make python' in "
                      f"the repository, or install the package with pip (doc/python.md)") from missing

from ._bmp import BmpInfo, info, load, save
from ._engine import ConvertError, convert
from ._errors import (INVALID_ARGUMENT, INVALID_DATA, NO_MEMORY, UNSUPPORTED_FUNCTION,
                      UNSUPPORTED_KIND, BmpError)
from ._module import ModuleInfo, module_info, use_module

MAX_PIXELS: Optional[int] = 178_956_970
"""Pictures of more pixels (width x height) are refused before anything is allocated for
them, so that a small file claiming a huge picture costs nothing. None (or 0): no limit.
Loads take it as it stands at each call; their ``max_pixels`` overrides it."""

# Written by the build from the project's one version (setup.py).
from ._version import __version__  # noqa: E402

# help(kobmp) and reprs name the API where it is used from, not the files it lives in.
for _public in (BmpError, BmpInfo, ConvertError, ModuleInfo, convert, info, load, save,
                module_info, use_module):
    _public.__module__ = __name__
del _public

_PUBLIC_SUBMODULES = ("batch", "pillow")


class _PublicListing:
    """The finder of the package's folder: its imports are the folder's own, while a
    listing of its modules (help(kobmp)'s contents) names the public submodules alone,
    not the private ones nor the module's and the engine's libraries beside them."""

    def __init__(self, finder: Any) -> None:
        self._finder = finder

    def find_spec(self, fullname: str, target: Any = None) -> Any:
        return self._finder.find_spec(fullname, target)

    def invalidate_caches(self) -> None:
        self._finder.invalidate_caches()

    def iter_modules(self, prefix: str = "") -> Iterator[Tuple[str, bool]]:
        return ((prefix + name, False) for name in _PUBLIC_SUBMODULES)


def _list_the_api_alone() -> None:
    import pkgutil
    import sys

    for folder in __path__:
        finder = pkgutil.get_importer(folder)
        if finder is not None and not isinstance(finder, _PublicListing):
            sys.path_importer_cache[folder] = cast(Any, _PublicListing(finder))


_list_the_api_alone()


def __dir__() -> List[str]:
    """The API, and the public submodules imported so far: not the private modules."""
    shown = [name for name in _PUBLIC_SUBMODULES if name in globals()]
    return sorted(__all__ + shown + ["__version__"])

__all__ = [
    "BmpError",
    "BmpInfo",
    "ConvertError",
    "INVALID_ARGUMENT",
    "INVALID_DATA",
    "MAX_PIXELS",
    "ModuleInfo",
    "NO_MEMORY",
    "UNSUPPORTED_FUNCTION",
    "UNSUPPORTED_KIND",
    "convert",
    "info",
    "load",
    "module_info",
    "save",
    "use_module",
]
