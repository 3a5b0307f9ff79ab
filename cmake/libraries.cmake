# The libraries from outside the tree that several folders use.

# CLI11 is header-only. For Windows its CMake package is of no use: it puts
# all of /usr/include (glibc's headers) ahead of mingw's. A private folder
# that holds only a link to its header folder stands in for it.
if(WIN32)
  set(dbs_cli11_include ${PROJECT_BINARY_DIR}/cli11-include)
  file(MAKE_DIRECTORY ${dbs_cli11_include})
  file(CREATE_LINK /usr/include/CLI ${dbs_cli11_include}/CLI SYMBOLIC)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${dbs_cli11_include})
else()
  find_package(CLI11 REQUIRED)
endif()

# Debian packages pugixml's headers and its library for the machine only;
# for Windows it builds from the source Debian ships (scripts/setup puts it
# in DBSERVER_PUGIXML_SOURCE).
if(WIN32)
  set(DBSERVER_PUGIXML_SOURCE "${PROJECT_SOURCE_DIR}/build-win-src/pugixml" CACHE PATH
      "pugixml's source (apt-get source pugixml)")
  if(NOT EXISTS ${DBSERVER_PUGIXML_SOURCE}/src/pugixml.cpp)
    message(FATAL_ERROR "pugixml's source is not in ${DBSERVER_PUGIXML_SOURCE}: run scripts/setup windows")
  endif()
  add_library(dbs_pugixml STATIC ${DBSERVER_PUGIXML_SOURCE}/src/pugixml.cpp)
  target_include_directories(dbs_pugixml SYSTEM PUBLIC ${DBSERVER_PUGIXML_SOURCE}/src)
  # Not the project's code: not held to its warning flags.
  target_compile_options(dbs_pugixml PRIVATE -w)
  add_library(pugixml::pugixml ALIAS dbs_pugixml)
elseif(DBSERVER_WITH_TARGET_FILES)
  find_package(pugixml REQUIRED)
endif()
