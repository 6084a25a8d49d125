# Program resources, embedded at build time and found at run time by type and id
# (FindResourceW and friends, platform/win/resources.h).
#
#   velquin_embed_resources(<target> [VERSION <a.b.c.d>]
#                           <type> <id> <file-or-target> ...)
#
# Each triple adds one resource. <type> and <id> are a number (an integer id, as
# MAKEINTRESOURCEW gives) or a name of letters, digits and "_" (stored in upper
# case: the lookup ignores case). The third item is a file, relative to the
# current source folder, or the name of a target whose file is embedded (it is
# built first, and a rebuild of it re-embeds it). VERSION adds the version
# resource (type 16, id 1) that GetFileVersionInfoW reads, with the file and
# product version a.b.c.d (missing parts are 0).
#
# The bytes go in with the assembler's .incbin into the section "velquin_rsrc",
# so multi-megabyte files cost no compile time. The section holds one
# self-contained block per call: a header, a table of entries whose offsets are
# relative to the block, then the names and the data, each 16-byte aligned.
# Being free of relocations, the block can also be read from a program's file.
function(velquin_embed_resources target)
  set(_args ${ARGN})
  set(_version "")
  list(LENGTH _args _n)
  if(_n GREATER 1)
    list(GET _args 0 _first)
    if(_first STREQUAL "VERSION")
      list(GET _args 1 _version)
      list(REMOVE_AT _args 0 1)
    endif()
  endif()
  list(LENGTH _args _n)
  math(EXPR _rest "${_n} % 3")
  if(NOT _rest EQUAL 0)
    message(FATAL_ERROR "velquin_embed_resources(${target}): arguments must be triples of type, id and file")
  endif()

  set(_entries "")   # table lines
  set(_payload "")   # names and data
  set(_depends "")
  set(_count 0)

  # The table entry for one resource: type id, type name, name id, name
  # (offsets of names, 0 when an id is used), data offset, data size.
  macro(_velquin_key value prefix out_id out_name)
    if("${value}" MATCHES "^[0-9]+$")
      if(${value} GREATER 65535)
        message(FATAL_ERROR "velquin_embed_resources(${target}): id ${value} is not a 16-bit id")
      endif()
      set(${out_id} ${value})
      set(${out_name} "0")
    elseif("${value}" MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      string(TOUPPER "${value}" _upper)
      set(${out_id} 0)
      set(${out_name} ".Lvq_${prefix}${_count} - .Lvq_begin")
      string(APPEND _payload ".Lvq_${prefix}${_count}:\n    .asciz \"${_upper}\"\n")
    else()
      message(FATAL_ERROR "velquin_embed_resources(${target}): \"${value}\" is neither a number nor a name")
    endif()
  endmacro()

  if(NOT _version STREQUAL "")
    string(REPLACE "." ";" _parts "${_version}")
    list(LENGTH _parts _np)
    while(_np LESS 4)
      list(APPEND _parts 0)
      list(LENGTH _parts _np)
    endwhile()
    list(GET _parts 0 _v0)
    list(GET _parts 1 _v1)
    list(GET _parts 2 _v2)
    list(GET _parts 3 _v3)
    foreach(_v ${_v0} ${_v1} ${_v2} ${_v3})
      if(NOT _v MATCHES "^[0-9]+$" OR _v GREATER 65535)
        message(FATAL_ERROR "velquin_embed_resources(${target}): bad VERSION ${_version}")
      endif()
    endforeach()
    math(EXPR _ms "(${_v0} << 16) | ${_v1}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR _ls "(${_v2} << 16) | ${_v3}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND _entries "    .long 16, 0, 1, 0, .Lvq_d${_count} - .Lvq_begin, .Lvq_e${_count} - .Lvq_d${_count}\n")
    # VS_VERSIONINFO: length 92, value length 52, binary; key "VS_VERSION_INFO";
    # padding to 32 bits; VS_FIXEDFILEINFO (signature, structure version 1.0,
    # file and product version, flags mask, flags, NT Win32 OS, application).
    string(APPEND _payload
      "    .balign 16\n"
      ".Lvq_d${_count}:\n"
      "    .short 92, 52, 0\n"
      "    .short 86, 83, 95, 86, 69, 82, 83, 73, 79, 78, 95, 73, 78, 70, 79, 0\n"
      "    .short 0\n"
      "    .long 0xFEEF04BD, 0x00010000, ${_ms}, ${_ls}, ${_ms}, ${_ls}, 0x3F, 0, 0x40004, 1, 0, 0, 0\n"
      ".Lvq_e${_count}:\n")
    math(EXPR _count "${_count} + 1")
  endif()

  while(_args)
    list(POP_FRONT _args _type _id _file)
    _velquin_key("${_type}" t _type_id _type_name)
    _velquin_key("${_id}" n _name_id _name_name)
    if(TARGET ${_file})
      list(APPEND _depends ${_file})
      set(_path "$<TARGET_FILE:${_file}>")
    else()
      get_filename_component(_path "${_file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      if(NOT EXISTS "${_path}")
        message(FATAL_ERROR "velquin_embed_resources(${target}): no file ${_path}")
      endif()
      list(APPEND _depends "${_path}")
      string(REPLACE "\\" "\\\\" _path "${_path}")
      string(REPLACE "\"" "\\\"" _path "${_path}")
    endif()
    string(APPEND _entries
      "    .long ${_type_id}, ${_type_name}, ${_name_id}, ${_name_name}, .Lvq_d${_count} - .Lvq_begin, .Lvq_e${_count} - .Lvq_d${_count}\n")
    string(APPEND _payload
      "    .balign 16\n"
      ".Lvq_d${_count}:\n"
      "    .incbin \"${_path}\"\n"
      ".Lvq_e${_count}:\n")
    math(EXPR _count "${_count} + 1")
  endwhile()

  get_property(_calls TARGET ${target} PROPERTY VELQUIN_RESOURCE_CALLS)
  if(NOT _calls)
    set(_calls 0)
  endif()
  math(EXPR _next "${_calls} + 1")
  set_property(TARGET ${target} PROPERTY VELQUIN_RESOURCE_CALLS ${_next})

  set(_base "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources_${_calls}")
  file(GENERATE OUTPUT "${_base}.cpp.in" CONTENT
"// Generated by velquin_embed_resources for ${target}; do not edit.
__asm__(R\"velquin(
    .pushsection velquin_rsrc, \"a\", @progbits
    .balign 16
.Lvq_begin:
    .ascii \"VQRSRC01\"
    .long .Lvq_end - .Lvq_begin
    .long ${_count}
${_entries}${_payload}    .balign 16
.Lvq_end:
    .popsection
)velquin\");
")
  # A copy that is renewed whenever an embedded file changes, so that the
  # object is assembled again (the compiler does not see .incbin's inputs).
  add_custom_command(
    OUTPUT "${_base}.cpp"
    COMMAND ${CMAKE_COMMAND} -E copy "${_base}.cpp.in" "${_base}.cpp"
    COMMAND ${CMAKE_COMMAND} -E touch "${_base}.cpp"
    DEPENDS "${_base}.cpp.in" ${_depends}
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${_base}.cpp")
endfunction()
