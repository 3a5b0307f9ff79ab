"""The block on Windows: the named file mapping that dbserver made, opened
(never created) and viewed whole."""
import ctypes
from ctypes import wintypes

from .layout import BLOCK_SIZE

FILE_MAP_WRITE = 0x0002
FILE_MAP_READ = 0x0004
ERROR_FILE_NOT_FOUND = 2

_kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)
_kernel32.OpenFileMappingW.restype = wintypes.HANDLE
_kernel32.OpenFileMappingW.argtypes = (wintypes.DWORD, wintypes.BOOL, wintypes.LPCWSTR)
_kernel32.MapViewOfFile.restype = ctypes.c_void_p
_kernel32.MapViewOfFile.argtypes = (wintypes.HANDLE, wintypes.DWORD, wintypes.DWORD, wintypes.DWORD, ctypes.c_size_t)
_kernel32.UnmapViewOfFile.restype = wintypes.BOOL
_kernel32.UnmapViewOfFile.argtypes = (ctypes.c_void_p,)
_kernel32.CloseHandle.restype = wintypes.BOOL
_kernel32.CloseHandle.argtypes = (wintypes.HANDLE,)
# A memoryview of bytes ("B") straight over the view, as over an mmap.
_memory_view = ctypes.pythonapi.PyMemoryView_FromMemory
_memory_view.restype = ctypes.py_object
_memory_view.argtypes = (ctypes.c_void_p, ctypes.c_ssize_t, ctypes.c_int)
PyBUF_WRITE = 0x200


class WindowsMapping:
    """Owns the handle and the view of one block. The system keeps a mapping's
    size for its life, so nothing can shrink it under the view."""

    def __init__(self, name: str):
        self.name = name
        access = FILE_MAP_READ | FILE_MAP_WRITE
        handle = _kernel32.OpenFileMappingW(access, False, name)
        if not handle:
            code = ctypes.get_last_error()
            if code == ERROR_FILE_NOT_FOUND:
                raise FileNotFoundError(f"shared memory block {name} does not exist (is dbserver running?)")
            raise OSError(f"cannot open shared memory block {name}: {ctypes.FormatError(code)}")
        # A mapping smaller than the block refuses the view.
        view = _kernel32.MapViewOfFile(handle, access, 0, 0, BLOCK_SIZE)
        if not view:
            code = ctypes.get_last_error()
            _kernel32.CloseHandle(handle)
            raise OSError(f"cannot map shared memory block {name} ({BLOCK_SIZE} bytes): {ctypes.FormatError(code)}")
        self._handle = handle
        self._view = view
        self.memory = _memory_view(view, BLOCK_SIZE, PyBUF_WRITE)

    def keep_whole(self) -> None:
        pass

    def close(self) -> None:
        self.memory.release()
        _kernel32.UnmapViewOfFile(self._view)
        _kernel32.CloseHandle(self._handle)


def read_mapping(name: str, size: int) -> bytes:
    """A copy of the first `size` bytes of the existing mapping `name`, opened
    for reading only."""
    handle = _kernel32.OpenFileMappingW(FILE_MAP_READ, False, name)
    if not handle:
        code = ctypes.get_last_error()
        if code == ERROR_FILE_NOT_FOUND:
            raise FileNotFoundError(f"{name} does not exist")
        raise OSError(f"cannot open {name}: {ctypes.FormatError(code)}")
    try:
        view = _kernel32.MapViewOfFile(handle, FILE_MAP_READ, 0, 0, size)
        if not view:
            raise OSError(f"cannot map {name} ({size} bytes): {ctypes.FormatError(ctypes.get_last_error())}")
        try:
            return ctypes.string_at(view, size)
        finally:
            _kernel32.UnmapViewOfFile(view)
    finally:
        _kernel32.CloseHandle(handle)
