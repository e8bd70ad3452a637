# What "cmake --install" puts on a machine, under the prefix (/opt/mesavant unless given):
#   bin/MesavantServerSvc, bin/MesavantServerGUI, bin/MesavantDbTool  the service, its console
#                                              and the database tool
#   bin/Brisomel.exe                           the till program's version file, which the service
#                                              looks for beside itself (replace it with the till
#                                              product's own)
#   share/mesavant/reports/                    the report files the prints are made from
#   share/mesavant/schema/                     the databases' scripts, for MesavantDbTool
#   share/mesavant/examples/                   sample settings (KSRV.ini, Cartova.ini,
#                                              0Cartova.ini), KSRV.ini pointing at the reports
#   share/mesavant/MesavantServerSvc.service   the systemd unit, running bin/MesavantServerSvc
# The unit goes live with "MesavantServerSvc --install"; nothing is written outside the prefix.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/mesavant CACHE PATH "Where cmake --install puts the server" FORCE)
endif()

install(TARGETS MesavantServerSvc MesavantServerGUI MesavantDbTool RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Brisomel.exe DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/reports/ DESTINATION share/mesavant/reports FILES_MATCHING PATTERN "*.rpt")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema/system ${PROJECT_SOURCE_DIR}/schema/working
                  ${PROJECT_SOURCE_DIR}/schema/hotel
        DESTINATION share/mesavant/schema FILES_MATCHING PATTERN "*.sql")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Cartova.ini ${PROJECT_SOURCE_DIR}/packaging/0Cartova.ini
        DESTINATION share/mesavant/examples)

# The unit and the sample service ini name the prefix given at install time ("--prefix" may
# differ from the configured one), so they are written then, and installed from the build folder.
set(STAGE_DIR ${CMAKE_BINARY_DIR}/install-stage)
set(SHARE_PLACEHOLDER "@MESAVANT_SHARE@")
string(CONFIGURE [[
  set(share "${CMAKE_INSTALL_PREFIX}/share/mesavant")
  set(staged "@STAGE_DIR@")
  file(READ "@PROJECT_SOURCE_DIR@/packaging/MesavantServerSvc.service" unit)
  string(REGEX REPLACE "\nExecStart=[^\n]*" "\nExecStart=${CMAKE_INSTALL_PREFIX}/bin/MesavantServerSvc" unit "${unit}")
  file(WRITE "${staged}/MesavantServerSvc.service" "${unit}")
  file(READ "@PROJECT_SOURCE_DIR@/packaging/KSRV.ini" ini)
  string(REPLACE "@SHARE_PLACEHOLDER@" "${share}" ini "${ini}")
  file(WRITE "${staged}/KSRV.ini" "${ini}")
  file(INSTALL DESTINATION "${share}" TYPE FILE FILES "${staged}/MesavantServerSvc.service")
  file(INSTALL DESTINATION "${share}/examples" TYPE FILE FILES "${staged}/KSRV.ini")
]] install_code @ONLY)
install(CODE "${install_code}")
