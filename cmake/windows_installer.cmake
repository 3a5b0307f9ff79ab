# The Windows installer (NSIS, Debian's makensis), made in the 64-bit build
# from its programs and those of the 32-bit build in DBSERVER_WIN32_PROGRAMS.
set(DBSERVER_WIN32_PROGRAMS "" CACHE PATH
  "bin folder of the 32-bit Windows build (dbserver.exe, osprey_x32.dll, dbclient.exe) for the installer")
if(NOT DBSERVER_WIN32_PROGRAMS)
  message(STATUS "Windows installer left out: DBSERVER_WIN32_PROGRAMS names no 32-bit build")
  return()
endif()
find_program(DBSERVER_MAKENSIS makensis REQUIRED)
find_program(DBSERVER_I686_STRIP i686-w64-mingw32-strip REQUIRED)

# The programs go in stripped: the build's carry their debugging
# information, three quarters of their size.
set(dbs_stage ${PROJECT_BINARY_DIR}/installer-stage)
set(dbs_staged)
foreach(file dbserver.exe osprey_x64.dll RosterPad.exe dbclient.exe)
  list(APPEND dbs_staged ${dbs_stage}/x64/${file})
  add_custom_command(OUTPUT ${dbs_stage}/x64/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dbs_stage}/x64
    COMMAND ${CMAKE_STRIP} -o ${dbs_stage}/x64/${file} ${DBSERVER_PROGRAM_DIR}/${file}
    DEPENDS ${DBSERVER_PROGRAM_DIR}/${file}
    VERBATIM)
endforeach()
foreach(file dbserver.exe osprey_x32.dll dbclient.exe)
  list(APPEND dbs_staged ${dbs_stage}/x32/${file})
  add_custom_command(OUTPUT ${dbs_stage}/x32/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dbs_stage}/x32
    COMMAND ${DBSERVER_I686_STRIP} -o ${dbs_stage}/x32/${file} ${DBSERVER_WIN32_PROGRAMS}/${file}
    DEPENDS ${DBSERVER_WIN32_PROGRAMS}/${file}
    VERBATIM)
endforeach()

set(dbs_installer ${PROJECT_BINARY_DIR}/dbserver-${PROJECT_VERSION}-setup.exe)
set(dbs_nsis_script ${PROJECT_SOURCE_DIR}/packaging/windows/dbserver.nsi)
set(dbs_nsis_defines
  -DVERSION=${PROJECT_VERSION}
  -DWIN64_BIN=${dbs_stage}/x64
  -DWIN32_BIN=${dbs_stage}/x32
  -DSOURCE=${PROJECT_SOURCE_DIR}
  -DOUTFILE=${dbs_installer})
# The Python client package goes beside the programs where the tree has it.
set(dbs_installer_sources ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
  ${PROJECT_SOURCE_DIR}/include/dbserver/memmap.h ${PROJECT_SOURCE_DIR}/include/dbserver/driver.h
  ${PROJECT_SOURCE_DIR}/examples/move_servos.py)
if(EXISTS ${PROJECT_SOURCE_DIR}/python/dbserver)
  list(APPEND dbs_nsis_defines -DPYTHON_PACKAGE=${PROJECT_SOURCE_DIR}/python/dbserver)
  file(GLOB dbs_python_files ${PROJECT_SOURCE_DIR}/python/dbserver/*.py)
  list(APPEND dbs_installer_sources ${dbs_python_files})
endif()
add_custom_command(OUTPUT ${dbs_installer}
  COMMAND ${DBSERVER_MAKENSIS} -V2 ${dbs_nsis_defines} ${dbs_nsis_script}
  DEPENDS ${dbs_nsis_script} ${dbs_installer_sources} ${dbs_staged}
  COMMENT "makensis: dbserver-${PROJECT_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${dbs_installer})
set(DBSERVER_WINDOWS_INSTALLER ${dbs_installer})
