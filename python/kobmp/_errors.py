# SPDX-License-Identifier: MIT
"""The error every refusal of the module raises, and the codes it carries."""

NO_MEMORY = 12
"""Out of memory, or a picture larger than a limit of the host (``kobmp.MAX_PIXELS``)."""
INVALID_ARGUMENT = 22
"""A request the module cannot take, such as fewer than 54 bytes of file."""
INVALID_DATA = 0x1000
"""The file's data: a BMP file the module does not read, or a damaged one."""
UNSUPPORTED_KIND = 0x1001
"""A kind of BMP file the module does not read (named in the message), apart from damage."""
UNSUPPORTED_FUNCTION = 0x1011
"""A service the package's host does not offer."""


class BmpError(OSError, ValueError):
    """The module refused a file or a picture, or the package a source or an output.

    It is both an ``OSError``, which code written for Pillow catches, and a
    ``ValueError``, as ``io.UnsupportedOperation`` is.

    ``code`` is the module's error code (``kobmp.INVALID_DATA`` for the file's data,
    ``kobmp.INVALID_ARGUMENT``, ``kobmp.NO_MEMORY``); ``message`` is the module's own
    text, such as ``[kobmp] (height=-2)``, or the package's for its own limits.
    """

    def __init__(self, code: int, message: str) -> None:
        super().__init__(code, message)
        self.code = code
        self.message = message

    def __str__(self) -> str:
        return f"{self.message} (error {self.code})"
