# What the ARM toolchain files share: Debian's cross compilers for
# DBSERVER_CROSS_TRIPLET, the libraries of that architecture from multiarch
# (dpkg --add-architecture), and qemu-user to run the tests. Set
# CMAKE_SYSTEM_PROCESSOR, DBSERVER_CROSS_TRIPLET and DBSERVER_CROSS_QEMU
# before including it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${DBSERVER_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${DBSERVER_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${DBSERVER_CROSS_TRIPLET})

# Libraries and packages of the target only; headers of the target first,
# then the ones that are the same everywhere (CLI11); programs of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${DBSERVER_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${DBSERVER_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Without -L: qemu then takes the loader of the multiarch C library, which
# matches it (the cross toolchain's own copy is a slightly different build).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${DBSERVER_CROSS_QEMU})

# Qt's build tools (moc) are the host's.
set(QT_HOST_PATH /usr)
