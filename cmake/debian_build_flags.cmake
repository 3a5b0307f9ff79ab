# Debian's build flags for its packages, every hardening feature on
# (dpkg-buildflags with hardening=+all): fortified C library calls, the
# stack protector, format checks, and relocations made read-only and bound
# at start (-z relro -z now). The optimisation and debug flags stay the build
# type's, and the source paths stay whole for the debugger. Builds with a
# sanitizer go without: fortification gets in the way of its checks, and no
# package is made from them.
if(WIN32 OR DBSERVER_SANITIZE_ADDRESS OR DBSERVER_SANITIZE_THREAD)
  return()
endif()
find_program(DBSERVER_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DBSERVER_DPKG_BUILDFLAGS)
  message(STATUS "No dpkg-buildflags (package dpkg-dev): built without Debian's hardening flags")
  return()
endif()

# A cross build asks for the flags of its target.
set(dbs_flags_environment DEB_BUILD_MAINT_OPTIONS=hardening=+all)
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
    OUTPUT_VARIABLE dbs_flags_arch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND dbs_flags_environment DEB_HOST_ARCH=${dbs_flags_arch})
endif()

function(dbs_debian_flags kind out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${dbs_flags_environment} ${DBSERVER_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|-prefix-map=")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

dbs_debian_flags(CPPFLAGS dbs_cppflags)
dbs_debian_flags(CXXFLAGS dbs_cxxflags)
dbs_debian_flags(CFLAGS dbs_cflags)
dbs_debian_flags(LDFLAGS dbs_ldflags)
# _FORTIFY_SOURCE needs the optimiser: a Debug build (-O0) would only be
# warned.
foreach(flag IN LISTS dbs_cppflags)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
foreach(flag IN LISTS dbs_cxxflags)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
endforeach()
foreach(flag IN LISTS dbs_cflags)
  add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
endforeach()
add_link_options(${dbs_ldflags})
message(STATUS "Debian's build flags: ${dbs_cppflags} ${dbs_cxxflags} ${dbs_ldflags}")
