# cmake -DFROM=<shipped file> -DTO=<file in the program folder>
#       -DRECORD=<what the build last put there> -P ship_settings.cmake
# Puts a settings file that ships beside the programs in place without taking
# back what a program wrote there: it is copied where there is none, and
# replaced by a newer shipped one only while it still holds what the build
# put there last.
cmake_minimum_required(VERSION 3.25)
if(EXISTS "${TO}")
  file(SHA256 "${TO}" _now)
  file(SHA256 "${FROM}" _shipped)
  if(EXISTS "${RECORD}")
    file(SHA256 "${RECORD}" _last)
  elseif(_now STREQUAL _shipped)
    # Put there by a build that kept no record: it is the shipped file.
    set(_last "${_now}")
  else()
    # Not known to be the build's: the file is kept as it is.
    return()
  endif()
  if(NOT _now STREQUAL _last)
    return()
  endif()
endif()
file(COPY_FILE "${FROM}" "${TO}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${FROM}" "${RECORD}" ONLY_IF_DIFFERENT)
