# 32-bit ARM (Raspberry Pi OS 32-bit, Debian armhf) cross-built on this
# machine, tested under qemu-arm: the server without a window, the target
# files, the driver, dbclient and krs-sim.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(DBSERVER_CROSS_TRIPLET arm-linux-gnueabihf)
set(DBSERVER_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
set(DBSERVER_WITH_QT OFF CACHE BOOL "" FORCE)
set(DBSERVER_BUILD_BENCH OFF CACHE BOOL "" FORCE)
