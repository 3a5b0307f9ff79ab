# 64-bit ARM (Raspberry Pi OS 64-bit, Debian arm64) cross-built on this
# machine, tested under qemu-aarch64: everything, the window programs too.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(DBSERVER_CROSS_TRIPLET aarch64-linux-gnu)
set(DBSERVER_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
