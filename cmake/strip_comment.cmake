# Runs in the install script (install(CODE)), after the programs and
# libraries are installed: a stripped install drops their .comment section
# too (the compilers' version notes), as Debian's dh_strip does. dbs_strip:
# the strip program of the build's target. The list of installed files
# names them without DESTDIR.
if(NOT CMAKE_INSTALL_DO_STRIP)
  return()
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  if(file MATCHES "/bin/[^/]+$|/lib/dbserver/[^/]+\\.so$")
    execute_process(COMMAND "${dbs_strip}" --remove-section=.comment "$ENV{DESTDIR}${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
