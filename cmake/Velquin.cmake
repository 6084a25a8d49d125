# Unity builds: the files of a library or test program are compiled a batch at
# a time, so the Qt, GoogleTest and std headers are parsed once per batch
# rather than once per file; that is most of a file's compile time. Off with a
# compiler launcher, where a change would recompile its whole batch
# (-DCMAKE_UNITY_BUILD=ON/OFF chooses). In a batch every file but the first is
# an included one, where GCC warns of a class derived from one in an anonymous
# namespace (a test's fixture), so that warning is off there.
if(NOT DEFINED CMAKE_UNITY_BUILD AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_UNITY_BUILD ON)
endif()
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
# Files compiled on their own in a unity build, relative to the repository:
# their file-local names (anonymous namespaces, statics) are the same as
# another file's of the same target, or their headers' macros would rename
# another's words (Xlib's).
set(VELQUIN_UNITY_APART
  app/features/lighting/led_device.cpp
  app/features/lighting/led_panel.cpp
  platform/sim/state.cpp
  platform/vcl/start_beside.cpp
  platform/win/file_calls.cpp
  platform/win/registry.cpp
  tests/app/features/common/slider_test.cpp
  tests/app/features/surround/region_test.cpp
  tests/app/features/surround/surround_test.cpp
  tests/app/main_window/frame_v2_test.cpp
  tests/e2e/dialog_e2e_test.cpp
  tests/e2e/effect_e2e_test.cpp
  tests/e2e/eq_e2e_test.cpp
  tests/e2e/gain_e2e_test.cpp
  tests/e2e/led_e2e_test.cpp
  tests/e2e/mic_e2e_test.cpp
  tests/e2e/speaker_e2e_test.cpp
  tests/e2e/surround_e2e_test.cpp
  tests/platform/vcl/controls_test.cpp
  tests/platform/vcl/device_notify/notify_test.cpp
  tests/platform/win/system_root_test.cpp
  tests/shared/device/device_id_test.cpp
  tests/shared/device/endpoints/mixer_test.cpp
  tests/shared/settings/ini_encrypted_test.cpp
  tools/skin_maker/maker.cpp
)
function(velquin_unity_apart target)
  get_target_property(_sources ${target} SOURCES)
  foreach(_src IN LISTS _sources)
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_src})
    if(_rel IN_LIST VELQUIN_UNITY_APART)
      set_source_files_properties(${_src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# One library per source folder: every .cpp of the folder goes in, so adding a
# file needs no edit here.
function(velquin_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${_sources})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  velquin_unity_apart(${name})
endfunction()

# The test programs' own code is compiled unoptimised, in every tree: it is
# most of the compile time, and optimising it gains the tests nothing; what the
# tests check, the libraries and programs, keeps its level.
set(VELQUIN_TEST_COMPILE_OPTIONS -O0)
# Where the fuzz targets are built beside the tests, libFuzzer's coverage is
# for the code under test, not the tests' own.
if(VELQUIN_BUILD_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND VELQUIN_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()

# One GoogleTest program per test folder, each case registered with CTest.
function(velquin_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  velquin_unity_apart(${name})
  target_compile_options(${name} PRIVATE ${VELQUIN_TEST_COMPILE_OPTIONS})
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
# over what a program wrote; the keys a shipped file gained are added to a
# user's file, and the build says so (tools/ship_settings).
function(velquin_shipped_settings target folder)
  set(_records ${CMAKE_CURRENT_BINARY_DIR}/shipped)
  file(MAKE_DIRECTORY ${_records} ${folder})
  # At the configuration too, where there is none yet, for a build of single
  # targets that reads them.
  foreach(_file IN LISTS ARGN)
    if(NOT EXISTS ${folder}/${_file})
      file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/${_file} ${folder}/${_file})
      file(COPY_FILE ${CMAKE_CURRENT_SOURCE_DIR}/${_file} ${_records}/${_file})
    endif()
  endforeach()
  add_custom_target(${target} ALL
    COMMAND velquin-ship-settings ${CMAKE_CURRENT_SOURCE_DIR} ${folder} ${_records} ${ARGN}
    VERBATIM)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)

# The loader looks each symbol up in a program's libraries in the order of its
# needed entries, and most of them (the libraries' own ones included) are
# Qt's, the C++ runtime's or the C library's. Named first, they are found
# after a few tables instead of after every other library the platform layer
# needs. The sanitizer and fuzz trees keep the link the compiler makes: their
# runtimes must come first. The program's own relative relocations are packed
# (a word per run of them instead of 24 bytes each): the loader reads the
# table whole, so all of it stays resident.
function(velquin_window_program target)
  if(VELQUIN_SANITIZE OR VELQUIN_TSAN OR VELQUIN_BUILD_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" VELQUIN_LINKER_PACKS_RELOCATIONS)
  # The linker that packs them, where the others take lld (lld 14 does not).
  target_link_options(${target} PRIVATE -fuse-ld=bfd)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  target_link_options(${target} BEFORE PRIVATE
    "LINKER:--push-state,--no-as-needed"
    "$<TARGET_FILE:Qt6::Widgets>" "$<TARGET_FILE:Qt6::Gui>" "$<TARGET_FILE:Qt6::Core>"
    -lstdc++ -lgcc_s -l:libc.so.6 -l:libm.so.6
    "LINKER:--pop-state")
  if(VELQUIN_LINKER_PACKS_RELOCATIONS)
    target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
  endif()
endfunction()
