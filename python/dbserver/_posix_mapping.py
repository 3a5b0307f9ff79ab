"""The block on Linux: a POSIX shared memory object in /dev/shm, mapped shared."""
import errno
import mmap
import os
import stat

from .layout import BLOCK_SIZE

SHM_FOLDER = "/dev/shm"


def shm_path(name: str) -> str:
    """The file of the object `name`, by the rules of shm_open: leading
    slashes dropped, no other slash, not empty."""
    bare = name.lstrip("/")
    if not bare or "/" in bare or "\0" in bare or bare in (".", ".."):
        raise ValueError(f'"{name}" is no name of a shared memory block (like /SH_MEMORY_MAP)')
    return os.path.join(SHM_FOLDER, bare)


class PosixMapping:
    """Owns the descriptor and the mapping of one block."""

    def __init__(self, name: str):
        self.name = name
        path = shm_path(name)
        try:
            # No link followed, as shm_open does not follow one.
            fd = os.open(path, os.O_RDWR | os.O_NOFOLLOW | os.O_CLOEXEC)
        except FileNotFoundError:
            raise FileNotFoundError(
                errno.ENOENT, f"shared memory block {name} does not exist (is dbserver running?)") from None
        except OSError as error:
            raise OSError(error.errno, f"cannot open shared memory block {name}: {error.strerror}") from None
        try:
            info = os.fstat(fd)
            # Another user can hard-link someone else's block, or any file
            # everyone may write, under a block's name.
            if not stat.S_ISREG(info.st_mode):
                raise OSError(errno.EINVAL, f"shared memory block {name} is not a regular file")
            if info.st_nlink != 1:
                raise OSError(errno.EMLINK, f"shared memory block {name} has {info.st_nlink} names "
                              "(hard links): it may be another robot's block, so it is not used")
            if info.st_size < BLOCK_SIZE:
                raise OSError(errno.EINVAL, f"shared memory block {name} is smaller than {BLOCK_SIZE} bytes")
            self.memory = mmap.mmap(fd, BLOCK_SIZE, mmap.MAP_SHARED, mmap.PROT_READ | mmap.PROT_WRITE)
        except BaseException:
            os.close(fd)
            raise
        self._fd = fd

    def keep_whole(self) -> None:
        """Every local user may resize the object, and an access past its end
        would end this process with a bus error: before an access, a shrunk
        object gets its size back (as dbserver and dbclient do), or the access
        is refused."""
        if os.fstat(self._fd).st_size >= BLOCK_SIZE:
            return
        try:
            os.ftruncate(self._fd, BLOCK_SIZE)
        except OSError as error:
            raise OSError(error.errno, f"another process shrank the shared memory block {self.name} and its "
                          f"size cannot be restored: {error.strerror}") from None

    def close(self) -> None:
        self.memory.close()
        os.close(self._fd)
