# The system's files beside the programs (service, udev rule, user, man
# pages, desktop entries, icons) and the Debian packages made from the
# install components: `cpack -G DEB` in the build folder makes
#   dbserver_<version>_<arch>.deb      component server, no Qt or X library
#   dbserver-gui_<version>_<arch>.deb  component gui, the window programs
#   python3-dbserver_<version>_all.deb component python, the Python package
#   dbserver-dev_<version>_all.deb     component dev, the client headers
# The unit, the pkg-config file and /etc/default/dbserver are configured
# when they are installed, from the prefix of that install.

set(DBSERVER_PACKAGE_RELEASE 1 CACHE STRING "Debian revision of the packages")
set(DBSERVER_PACKAGE_MAINTAINER "dbserver maintainers <maintainers@users.noreply.c-seed-77704c1b.example>"
  CACHE STRING "Maintainer field of the packages")

set(dbs_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(dbs_package_version ${PROJECT_VERSION}-${DBSERVER_PACKAGE_RELEASE})

# A new version needs its changelog entry: the packages carry the changelog.
file(STRINGS ${dbs_packaging}/debian/changelog dbs_changelog_top LIMIT_COUNT 1)
if(NOT dbs_changelog_top MATCHES "^dbserver \\(${dbs_package_version}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog does not begin with version ${dbs_package_version}")
endif()

# A file configured from the prefix of the install that installs it
# (cmake/install_configured.cmake).
function(dbs_install_configured template destination name component)
  # Bracket arguments: the install script reads them as they stand.
  install(CODE "
    set(dbs_template [[${template}]])
    set(dbs_destination [[${destination}]])
    set(dbs_name [[${name}]])
    set(dbs_work [[${PROJECT_BINARY_DIR}/packaging/configured]])
    set(DBS_VERSION [[${PROJECT_VERSION}]])
    include([[${PROJECT_SOURCE_DIR}/cmake/install_configured.cmake]])"
    COMPONENT ${component})
endfunction()

dbs_install_configured(${dbs_packaging}/dbserver.service.in lib/systemd/system dbserver.service server)
dbs_install_configured(${dbs_packaging}/default @DBS_SYSCONFDIR@/default dbserver server)
install(FILES ${dbs_packaging}/60-dbserver-serial.rules DESTINATION lib/udev/rules.d COMPONENT server)
install(FILES ${dbs_packaging}/sysusers.conf DESTINATION lib/sysusers.d RENAME dbserver.conf COMPONENT server)
install(FILES ${dbs_packaging}/tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME dbserver.conf COMPONENT server)
install(FILES ${dbs_packaging}/debian/dbserver.lintian-overrides
  DESTINATION share/lintian/overrides RENAME dbserver COMPONENT server)

# The client headers (installed beside the server by the top-level file)
# and the pkg-config file that names them; architecture-independent.
dbs_install_configured(${dbs_packaging}/dbserver.pc.in share/pkgconfig dbserver.pc dev)
install(FILES ${dbs_packaging}/debian/dbserver-dev.lintian-overrides
  DESTINATION share/lintian/overrides RENAME dbserver-dev COMPONENT dev)
install(FILES ${dbs_packaging}/debian/python3-dbserver.lintian-overrides
  DESTINATION share/lintian/overrides RENAME python3-dbserver COMPONENT python)

# Man pages and the changelog are installed compressed with gzip -9n, as
# Debian wants them: no file name and no time stamp inside, so a rebuild
# gives the same bytes.
find_program(DBSERVER_GZIP gzip REQUIRED)
set(dbs_gzipped ${PROJECT_BINARY_DIR}/packaging)
set(dbs_gzipped_files "")
function(dbs_gzip source name)
  set(copy ${dbs_gzipped}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${DBSERVER_GZIP} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND dbs_gzipped_files ${copy}.gz)
  set(dbs_gzipped_files ${dbs_gzipped_files} PARENT_SCOPE)
endfunction()

foreach(page dbserver dbclient krs-sim)
  dbs_gzip(${dbs_packaging}/man/${page}.1 ${page}.1)
  install(FILES ${dbs_gzipped}/${page}.1.gz DESTINATION share/man/man1 COMPONENT server)
endforeach()
dbs_gzip(${dbs_packaging}/debian/changelog changelog.Debian)

# Each package has its own doc folder with the copyright and the changelog.
set(dbs_package_components server python dev)
set(dbs_package_names dbserver python3-dbserver dbserver-dev)
if(DBSERVER_WITH_QT)
  list(APPEND dbs_package_components gui)
  list(APPEND dbs_package_names dbserver-gui)
endif()
foreach(component package IN ZIP_LISTS dbs_package_components dbs_package_names)
  install(FILES ${dbs_packaging}/debian/copyright ${dbs_gzipped}/changelog.Debian.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()

if(DBSERVER_WITH_QT)
  dbs_gzip(${dbs_packaging}/man/RosterPad.1 RosterPad.1)
  install(FILES ${dbs_gzipped}/RosterPad.1.gz DESTINATION share/man/man1 COMPONENT gui)
  install(FILES ${dbs_packaging}/desktop/dbserver.desktop ${dbs_packaging}/desktop/rosterpad.desktop
    DESTINATION share/applications COMPONENT gui)
  install(FILES ${dbs_packaging}/icons/dbserver.svg ${dbs_packaging}/icons/rosterpad.svg
    DESTINATION share/icons/hicolor/scalable/apps COMPONENT gui)
  install(FILES ${dbs_packaging}/debian/dbserver-gui.lintian-overrides
    DESTINATION share/lintian/overrides RENAME dbserver-gui COMPONENT gui)
endif()

add_custom_target(dbserver_gzipped_docs ALL DEPENDS ${dbs_gzipped_files})

# A stripped install (cpack, cmake --install --strip) also drops the
# .comment section, the compilers' version notes, as Debian's dh_strip does.
# Last of the install rules: the programs and libraries are in place then.
install(CODE "
  set(dbs_strip \"${CMAKE_STRIP}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/strip_comment.cmake\")"
  ALL_COMPONENTS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dbserver)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DBSERVER_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${dbs_package_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DBSERVER_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DBSERVER_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# cpack names this machine's architecture; a cross build's packages are of
# its target (arm64 for aarch64-linux-gnu, armhf for arm-linux-gnueabihf).
if(CMAKE_CROSSCOMPILING)
  find_program(DBSERVER_DPKG_ARCHITECTURE dpkg-architecture REQUIRED)
  execute_process(COMMAND ${DBSERVER_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE dbs_deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${dbs_deb_architecture})
endif()
# dpkg-shlibdeps names the system libraries the programs link; the libraries
# of lib/dbserver are our own and have no package entry of their own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/dbserver)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME dbserver)
# postinst makes the service's user with adduser where systemd-sysusers is
# missing.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${dbs_packaging}/debian/postinst ${dbs_packaging}/debian/prerm
  ${dbs_packaging}/debian/postrm ${dbs_packaging}/debian/conffiles)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "shared memory block of a robot's servo bus
dbserver owns a named shared memory block through which programs of the
machine drive a chain of servos on a serial bus: they write goal angles,
rate limits and activation flags and read back present angles, loads and
alarm words, while two threads keep the block and the servos in step
through a driver library.
.
This package holds the server without a window (dbserver --headless) and
its system service, the driver osprey for KONDO KRS servos, the client
dbclient, the servo simulator krs-sim and a udev rule for USB serial
adapters. It needs no window toolkit.")

# Pure Python: one package for every architecture, and a robot without
# Python needs none of it.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-dbserver)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9)")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "dbserver, python3-numpy, python3-matplotlib")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python client of dbserver's shared memory block
The package dbserver for client programs of dbserver: open the block of a
robot's servo bus, write goal angles, rate limits and activation flags,
read back present angles, loads and alarm words, and wait until servos have
reached their goals. Standard library only; numpy arrays when numpy is
installed.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME dbserver-gui)
set(CPACK_COMPONENT_GUI_DEPENDS server)
set(CPACK_DEBIAN_GUI_DESCRIPTION "window programs of dbserver
The window of dbserver, from which the target series, the port and the
baud rate are chosen and motion is started and stopped, and RosterPad, the
editor of the target files that say which servos make up the robot.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME dbserver-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS dbserver)
set(CPACK_DEBIAN_DEV_DESCRIPTION "headers of dbserver's shared memory block and driver interface
The C headers for programs that read and write dbserver's shared memory
block (memmap.h: the record, its name and its offsets) and for driver
libraries that dbserver loads (driver.h: the entry points and the status
word), with a pkg-config file (dbserver) that names them.")

include(CPack)
