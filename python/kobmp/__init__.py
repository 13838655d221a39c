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
from ._bmp import BmpInfo, info, load, save
from ._errors import INVALID_ARGUMENT, INVALID_DATA, NO_MEMORY, UNSUPPORTED_FUNCTION, BmpError
from ._module import ModuleInfo, module_info, use_module

MAX_PIXELS = 178_956_970
"""Pictures of more pixels (width x height) are refused before anything is allocated for
them, so that a small file claiming a huge picture costs nothing. 0 or None: no limit."""

# Written by the build from the project's one version (setup.py).
from ._version import __version__  # noqa: E402

__all__ = [
    "BmpError",
    "BmpInfo",
    "INVALID_ARGUMENT",
    "INVALID_DATA",
    "MAX_PIXELS",
    "ModuleInfo",
    "NO_MEMORY",
    "UNSUPPORTED_FUNCTION",
    "info",
    "load",
    "module_info",
    "save",
    "use_module",
]
