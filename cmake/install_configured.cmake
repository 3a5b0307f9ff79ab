# Runs in the install script (install(CODE)), where the install's own
# prefix is known: `cmake --install --prefix P` gives P, the packages /usr.
# Configures dbs_template into dbs_work/dbs_name with the folders under that
# prefix and installs it into dbs_destination (relative to the prefix, or
# absolute; it may name the folders too):
#   @DBS_PREFIX@ @DBS_BINDIR@ @DBS_INCLUDEDIR@ @DBS_SYSCONFDIR@ @DBS_VERSION@
# The settings folder of a /usr install is /etc, as Debian has it;
# elsewhere it is the prefix's own etc/.
set(DBS_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(DBS_BINDIR "${DBS_PREFIX}/bin")
set(DBS_INCLUDEDIR "${DBS_PREFIX}/include")
if(DBS_PREFIX STREQUAL "/usr")
  set(DBS_SYSCONFDIR /etc)
else()
  set(DBS_SYSCONFDIR "${DBS_PREFIX}/etc")
endif()
string(CONFIGURE "${dbs_destination}" dbs_destination @ONLY)
if(NOT IS_ABSOLUTE "${dbs_destination}")
  set(dbs_destination "${DBS_PREFIX}/${dbs_destination}")
endif()
configure_file("${dbs_template}" "${dbs_work}/${dbs_name}" @ONLY)
file(INSTALL "${dbs_work}/${dbs_name}" DESTINATION "${dbs_destination}")
