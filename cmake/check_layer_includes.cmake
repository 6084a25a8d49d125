# cmake -DSOURCE=<repository> -DFOLDER=<folder under it> -DFORBIDDEN=<path prefixes, comma-separated>
#       [-DALLOWED=<path prefixes, comma-separated>] [-DPLANTED=<header paths, comma-separated>]
#       -P check_layer_includes.cmake
# A lower layer includes nothing of a higher one: no file under FOLDER may
# include a project header whose path starts with one of FORBIDDEN, unless it
# starts with one of ALLOWED (a header a higher folder keeps for both sides).
# The library graph alone would not show an include that needs no link.
# PLANTED checks the rule itself: the folder is read as if one more file of it
# included those headers.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" _forbidden "${FORBIDDEN}")
string(REPLACE "," ";" _allowed "${ALLOWED}")
if(NOT IS_DIRECTORY "${SOURCE}/${FOLDER}" OR NOT _forbidden)
  message(FATAL_ERROR "Nothing to check: folder ${SOURCE}/${FOLDER}, forbidden ${FORBIDDEN}")
endif()

function(_starts_with_any path prefixes out)
  foreach(_prefix IN LISTS prefixes)
    string(FIND "${path}" "${_prefix}" _at)
    if(_at EQUAL 0)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(_includes "")
file(GLOB_RECURSE _files "${SOURCE}/${FOLDER}/*.h" "${SOURCE}/${FOLDER}/*.cpp")
foreach(_file IN LISTS _files)
  file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(RELATIVE_PATH _shown "${SOURCE}" "${_file}")
  foreach(_line IN LISTS _lines)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${_line}")
    list(APPEND _includes "${_shown}|${CMAKE_MATCH_1}")
  endforeach()
endforeach()
string(REPLACE "," ";" _planted "${PLANTED}")
foreach(_path IN LISTS _planted)
  list(APPEND _includes "${FOLDER}/planted.cpp|${_path}")
endforeach()

set(_bad "")
foreach(_include IN LISTS _includes)
  string(REPLACE "|" ";" _pair "${_include}")
  list(GET _pair 0 _shown)
  list(GET _pair 1 _path)
  _starts_with_any("${_path}" "${_forbidden}" _up)
  _starts_with_any("${_path}" "${_allowed}" _kept)
  if(_up AND NOT _kept)
    list(APPEND _bad "${_shown}: \"${_path}\"")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "${FOLDER} includes what its layer may not:\n  ${_text}")
endif()
message(STATUS "${FOLDER} includes none of: ${FORBIDDEN}")
