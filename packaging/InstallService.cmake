# Installs lumo-server's unit, sysusers entry and configuration (run by `cmake --install` and CPack).
# The unit names the installed program and config, so it is written here, once the prefix is known.
# A /usr install is the system's own and puts its files where Debian keeps them (/etc, /lib/systemd);
# any other prefix keeps everything under the prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(sysconf_dir /etc)
    set(unit_dir /lib/systemd/system)
    set(sysusers_dir /usr/lib/sysusers.d)
else()
    set(sysconf_dir ${CMAKE_INSTALL_PREFIX}/etc)
    set(unit_dir ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
    set(sysusers_dir ${CMAKE_INSTALL_PREFIX}/lib/sysusers.d)
endif()
set(LUMO_SERVER_PROGRAM ${CMAKE_INSTALL_PREFIX}/${LUMO_INSTALL_BINDIR}/lumo-server)
set(LUMO_SERVER_CONFIG ${sysconf_dir}/lumo-server/config.json)

configure_file(${LUMO_PACKAGING_SOURCE}/lumo-server.service.in ${LUMO_PACKAGING_BINARY}/lumo-server.service @ONLY)
file(INSTALL ${LUMO_PACKAGING_BINARY}/lumo-server.service DESTINATION ${unit_dir})
file(INSTALL ${LUMO_PACKAGING_SOURCE}/lumo-server.sysusers DESTINATION ${sysusers_dir} RENAME lumo-server.conf)
# The file may hold an engine's address with a password in it: the package's postinst leaves it
# readable by root and the service's group only.
file(INSTALL ${LUMO_PACKAGING_BINARY}/config.json DESTINATION ${sysconf_dir}/lumo-server
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
