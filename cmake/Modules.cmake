# One static library per source folder (mv_<folder>) and one test program per test folder
# (<folder>_tests). Sources are found by glob, so adding a file needs no CMake edit.

function(mesavant_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(sources)
    add_library(mv_${name} STATIC ${sources})
    target_include_directories(mv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(mv_${name} PUBLIC ${M_DEPS})
    mesavant_precompile(mv_${name})
  else()
    # A folder with no sources yet still gives a target, so that others may name it.
    add_library(mv_${name} INTERFACE)
    target_include_directories(mv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(mv_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

function(mesavant_tests name)
  cmake_parse_arguments(T "QT" "SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  # Each test program's embedded engine keeps its lock files apart (tests/support/motor_propio.cpp).
  add_executable(${name}_tests ${sources} ${PROJECT_SOURCE_DIR}/tests/support/motor_propio.cpp)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/motor_propio.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${name}_tests PRIVATE test_support ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(T_QT)
    # Widgets run on Xvfb's display (started by the test command) and keep their screenshots
    # under artifacts/ of the build folder.
    set_target_properties(${name}_tests PROPERTIES AUTOMOC ON AUTORCC ON)
    set(runner ${PROJECT_SOURCE_DIR}/scripts/with-xvfb)
    set(environment "MESAVANT_ARTIFACTS_DIR=${CMAKE_BINARY_DIR}/artifacts")
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/artifacts)
  elseif(MESAVANT_PRECOMPILED_HEADERS)
    # One precompiled header for every test program (a precompiled header takes over 100 MB).
    target_precompile_headers(${name}_tests REUSE_FROM test_support)
  endif()
  # A long program runs as several shards, each a process of its own with its own databases, so
  # that every core stays busy and no program runs alone at the end.
  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}_tests>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 1200 ENVIRONMENT "${environment}")
  else()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}_${i} COMMAND ${runner} $<TARGET_FILE:${name}_tests>)
      set_tests_properties(${name}_${i} PROPERTIES TIMEOUT 1200
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${i};${environment}")
    endforeach()
  endif()
endfunction()

# The headers that nearly every unit of a library parses, compiled once for all the libraries
# (with the platform's, which every library links).
function(mesavant_precompile target)
  if(NOT MESAVANT_PRECOMPILED_HEADERS)
    return()
  endif()
  if(target STREQUAL "mv_platform")
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled.h)
  else()
    target_precompile_headers(${target} REUSE_FROM mv_platform)
  endif()
endfunction()

# One static library (mv_<name>) of the sources of several folders that form one layer.
function(mesavant_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;DEPS" ${ARGN})
  set(sources)
  foreach(folder ${L_FOLDERS})
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(sources)
    add_library(mv_${name} STATIC ${sources})
    target_include_directories(mv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(mv_${name} PUBLIC ${L_DEPS})
    mesavant_precompile(mv_${name})
  else()
    add_library(mv_${name} INTERFACE)
    target_include_directories(mv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(mv_${name} INTERFACE ${L_DEPS})
  endif()
endfunction()

# A Qt library (mv_<name>) of one folder: moc and resources run on its sources. Qt builds its
# users position-independent, so the shared precompiled header (built without) is not reused.
function(mesavant_qt_library name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.h
       ${PROJECT_SOURCE_DIR}/src/${name}/*.qrc)
  if(NOT sources MATCHES "\\.cpp")
    add_library(mv_${name} INTERFACE)
    target_include_directories(mv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(mv_${name} INTERFACE ${Q_DEPS} Qt6::Widgets)
    return()
  endif()
  add_library(mv_${name} STATIC ${sources})
  set_target_properties(mv_${name} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(mv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(mv_${name} PUBLIC ${Q_DEPS} Qt6::Widgets)
endfunction()
