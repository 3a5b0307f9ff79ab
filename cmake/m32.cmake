# 32-bit build on a 64-bit machine (gcc-multilib): the core, the block and
# the driver build from the same source; the window programs do not.
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(DBSERVER_WITH_QT OFF CACHE BOOL "" FORCE)
set(DBSERVER_BUILD_BENCH OFF CACHE BOOL "" FORCE)
set(DBSERVER_WITH_TARGET_FILES OFF CACHE BOOL "" FORCE)
set(DBSERVER_GTEST_FROM_SOURCE ON CACHE BOOL "" FORCE)
