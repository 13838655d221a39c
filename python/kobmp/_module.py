# SPDX-License-Identifier: MIT
"""Which module file the package loads, and loading it once per process."""
from __future__ import annotations

import os
import sys
import threading
from dataclasses import dataclass
from typing import Optional

from . import _host

MODULE_FILE = "kobmp.dll" if sys.platform == "win32" else "kobmp.so"

_lock = threading.Lock()
_loaded: Optional["ModuleInfo"] = None


@dataclass(frozen=True)
class ModuleInfo:
    """The module the package loaded: its file, version and description."""

    path: str
    version: str
    description: str


def default_path() -> str:
    """The module in the package's own folder, where installing the package puts it."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), MODULE_FILE)


def use_module(path: Optional[str | os.PathLike] = None) -> ModuleInfo:
    """Loads the module from ``path`` (default: the package's own folder) and returns what it is.

    A process holds one module: call this before the first load or save to use another
    file; once one is loaded, asking for a different file raises ``ValueError``.
    """
    global _loaded
    wanted = os.path.abspath(os.fspath(path)) if path is not None else None
    with _lock:
        if _loaded is not None and wanted in (None, _loaded.path):
            return _loaded
        chosen = wanted or default_path()
        if _loaded is None and not os.path.exists(chosen):
            raise OSError(f"kobmp: the module {chosen} is missing; build the package with "
                          f"'make python' or install it with pip (see doc/python.md)")
        version, description = _host.open_module(chosen)
        _loaded = ModuleInfo(chosen, ".".join(str(version >> s & 0xFF) for s in (24, 16, 8, 0)),
                             description)
        return _loaded


def module_info() -> ModuleInfo:
    """The module in use, loaded from the package's folder when none is yet."""
    return _loaded if _loaded is not None else use_module()
