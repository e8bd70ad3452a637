# Every library the order server links, found once for all targets.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(OpenSSL REQUIRED)
# The service's own notes (Debian libsqlite3-dev).
find_package(SQLite3 REQUIRED)
find_package(Poco REQUIRED COMPONENTS Foundation Net Util NetSSL Crypto)
# The HTTP front: Beast over Asio, header-only.
find_package(Boost 1.81 REQUIRED CONFIG)

# The Firebird client ships no CMake or pkg-config file.
find_path(FIREBIRD_INCLUDE_DIR firebird/Interface.h REQUIRED)
find_library(FIREBIRD_CLIENT_LIBRARY NAMES fbclient REQUIRED)
add_library(firebird_client INTERFACE)
target_include_directories(firebird_client SYSTEM INTERFACE ${FIREBIRD_INCLUDE_DIR})
target_link_libraries(firebird_client INTERFACE ${FIREBIRD_CLIENT_LIBRARY})

find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)
find_path(SIMPLEINI_INCLUDE_DIR SimpleIni.h REQUIRED)
find_path(MUPARSER_INCLUDE_DIR muParser.h PATH_SUFFIXES muParser REQUIRED)
find_library(MUPARSER_LIBRARY NAMES muparser REQUIRED)
# Report printing: CUPS for the queues, a header-only Mustache engine for the report files.
find_package(Cups REQUIRED)
find_path(KAINJOW_MUSTACHE_INCLUDE_DIR kainjow/mustache.hpp REQUIRED)

if(MESAVANT_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # Generated tests: RapidCheck's state machines under GoogleTest.
  find_package(rapidcheck REQUIRED)
  find_program(XVFB Xvfb REQUIRED)
endif()
if(MESAVANT_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# The console and the report catalogue: Qt 6 Widgets, the QR encoder, the report-file readers
# (OLE summaries through libgsf, Office Open XML through libzip and pugixml, XSLT through libxslt).
find_package(Qt6 REQUIRED COMPONENTS Widgets Network)
find_package(ZXing REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(GSF REQUIRED IMPORTED_TARGET libgsf-1)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# XSLT of the report-category file's nodes.
pkg_check_modules(LIBXSLT REQUIRED IMPORTED_TARGET libxslt)
# The service's reports to systemd (readiness, its start's step, the watchdog): sd_notify.
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
