# cmake -DSOURCE=<repository> -DFOLDERS=<folders under it, comma-separated> -P check_own_includes.cmake
# The system's own code includes only the project's own headers (quoted, found
# under SOURCE) and the standard library's; Qt, nettle, POSIX and Linux
# headers are reached through platform/ only. Fails naming every other include.
cmake_minimum_required(VERSION 3.25)
set(_standard
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
  filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
  ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version)
string(REPLACE "," ";" _folders "${FOLDERS}")
set(_bad "")
foreach(_folder IN LISTS _folders)
  file(GLOB_RECURSE _files "${SOURCE}/${_folder}/*.h" "${SOURCE}/${_folder}/*.hpp" "${SOURCE}/${_folder}/*.cpp"
       "${SOURCE}/${_folder}/*.c" "${SOURCE}/${_folder}/*.inc")
  foreach(_file IN LISTS _files)
    file(STRINGS "${_file}" _lines REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH _shown "${SOURCE}" "${_file}")
    get_filename_component(_here "${_file}" DIRECTORY)
    foreach(_line IN LISTS _lines)
      if(_line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        list(FIND _standard "${CMAKE_MATCH_1}" _at)
        if(_at EQUAL -1)
          list(APPEND _bad "${_shown}: <${CMAKE_MATCH_1}>")
        endif()
      elseif(_line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        if(NOT EXISTS "${SOURCE}/${CMAKE_MATCH_1}" AND NOT EXISTS "${_here}/${CMAKE_MATCH_1}")
          list(APPEND _bad "${_shown}: \"${CMAKE_MATCH_1}\"")
        endif()
      else()
        list(APPEND _bad "${_shown}: ${_line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT _folders)
  message(FATAL_ERROR "No folders to check")
endif()
foreach(_folder IN LISTS _folders)
  if(NOT IS_DIRECTORY "${SOURCE}/${_folder}")
    message(FATAL_ERROR "No folder ${SOURCE}/${_folder}")
  endif()
endforeach()
if(_bad)
  list(JOIN _bad "\n  " _text)
  message(FATAL_ERROR "Includes of neither the project nor the standard library:\n  ${_text}")
endif()
message(STATUS "Only the project's own and the standard library's headers in: ${FOLDERS}")
