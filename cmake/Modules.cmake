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
  else()
    # A folder with no sources yet still gives a target, so that others may name it.
    add_library(mv_${name} INTERFACE)
    target_include_directories(mv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(mv_${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

function(mesavant_tests name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE test_support ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name}_tests)
  set_tests_properties(${name} PROPERTIES TIMEOUT 1200)
endfunction()
