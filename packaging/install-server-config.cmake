# Writes the unit and the settings file for the prefix of this install. The variables
# QUILLORY_* come from the install(CODE) just before this script.
#
# Installed to /usr (packages, a system install) the files go where Debian expects them:
# /etc and the systemd unit folder. Installed anywhere else they stay under the prefix, as
# the rest of the install does.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc_dir /etc)
  set(unit_dir "${QUILLORY_SYSTEMD_UNITDIR}")
else()
  set(etc_dir "${CMAKE_INSTALL_PREFIX}/etc")
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()

if(IS_ABSOLUTE "${QUILLORY_BINDIR}")
  set(QUILLORY_SERVER_BIN "${QUILLORY_BINDIR}/quillory-server")
else()
  set(QUILLORY_SERVER_BIN "${CMAKE_INSTALL_PREFIX}/${QUILLORY_BINDIR}/quillory-server")
endif()
set(QUILLORY_ENV_FILE "${etc_dir}/quillory/server.env")

configure_file("${QUILLORY_UNIT_TEMPLATE}" "${QUILLORY_STAGE_DIR}/quillory-server.service" @ONLY)
file(INSTALL "${QUILLORY_STAGE_DIR}/quillory-server.service" DESTINATION "${unit_dir}")
# An install over a running system keeps the administrator's settings and keys, as dpkg does
# with a conffile.
if(EXISTS "$ENV{DESTDIR}${etc_dir}/quillory/server.env")
  message(STATUS "Keeping: $ENV{DESTDIR}${etc_dir}/quillory/server.env")
else()
  # It will hold API keys: root alone reads it, and systemd reads it as root.
  file(INSTALL "${QUILLORY_ENV_TEMPLATE}" DESTINATION "${etc_dir}/quillory"
       PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
