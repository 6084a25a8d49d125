# One library per source folder: every .cpp of the folder goes in, so adding a
# file needs no edit here.
function(velquin_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _sources)
    # A folder of headers only (a manager whose feature is not built yet).
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# One GoogleTest program per test folder, each case registered with CTest.
function(velquin_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET velquin_test_headers)
    target_precompile_headers(${name} REUSE_FROM velquin_test_headers)
    target_compile_options(${name} PRIVATE -fPIC)
  endif()
  target_compile_definitions(${name} PRIVATE
    VELQUIN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELQUIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELQUIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Settings files that ship beside the programs and that the programs write
# (the layout, the configurations): put in place at every build, but never
# over what a program wrote (ship_settings.cmake).
set(VELQUIN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
function(velquin_shipped_settings target folder)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/shipped ${folder})
  set(_commands "")
  foreach(_file IN LISTS ARGN)
    set(_ship ${CMAKE_COMMAND} -DFROM=${CMAKE_CURRENT_SOURCE_DIR}/${_file} -DTO=${folder}/${_file}
        -DRECORD=${CMAKE_CURRENT_BINARY_DIR}/shipped/${_file} -P ${VELQUIN_CMAKE_DIR}/ship_settings.cmake)
    # At the configuration too, for a build of single targets that reads them.
    execute_process(COMMAND ${_ship} COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND _commands COMMAND ${_ship})
  endforeach()
  add_custom_target(${target} ALL ${_commands} VERBATIM)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)
