# Program resources, embedded at build time and found at run time by type and id
# (FindResourceW and friends, platform/win/resources.h).
#
#   velquin_embed_resources(<target> [VERSION <a.b.c.d>]
#                           [PRODUCT_VERSION <a.b.c.d>]
#                           [VERSION_TRANSLATION <language> <code page>]
#                           [VERSION_STRING <name> <text>] ...
#                           <type> <id> <file-or-target> ...)
#
# Each triple adds one resource. <type> and <id> are a number (an integer id, as
# MAKEINTRESOURCEW gives) or a name of letters, digits and "_" (stored in upper
# case: the lookup ignores case). The third item is a file, relative to the
# current source folder, or the name of a target whose file is embedded without
# its debugging sections, from <target>_embedded/<name> in the current binary
# folder (it is built first, and a rebuild of it re-embeds it). A file of the build tree need
# not exist yet: the caller makes the target that draws it a dependency of
# <target>. VERSION adds the version
# resource (type 16, id 1) that GetFileVersionInfoW reads, with the file
# version a.b.c.d (missing parts are 0) and the product version, which is the
# file version unless PRODUCT_VERSION gives another. VERSION_STRING adds a
# text to the block's one string table (VerQueryValueW's
# "\StringFileInfo\<language><code page>\<name>"), VERSION_TRANSLATION names
# that table in four hex digits each (0409 04E4) and is also the block's
# "\VarFileInfo\Translation"; texts are printable ASCII.
#
# The bytes go in with the assembler's .incbin into the section "velquin_rsrc",
# so multi-megabyte files cost no compile time. The section holds one
# self-contained block per call: a header, a table of entries whose offsets are
# relative to the block, then the names and the data, each 16-byte aligned.
# Being free of relocations, the block can also be read from a program's file.

# The two 32-bit words (most and least significant) of a version a.b.c.d.
function(_velquin_version_words version out_ms out_ls)
  string(REPLACE "." ";" _parts "${version}")
  list(LENGTH _parts _np)
  while(_np LESS 4)
    list(APPEND _parts 0)
    list(LENGTH _parts _np)
  endwhile()
  if(_np GREATER 4)
    message(FATAL_ERROR "velquin_embed_resources: bad version ${version}")
  endif()
  foreach(_v ${_parts})
    if(NOT _v MATCHES "^[0-9]+$" OR _v GREATER 65535)
      message(FATAL_ERROR "velquin_embed_resources: bad version ${version}")
    endif()
  endforeach()
  list(GET _parts 0 _v0)
  list(GET _parts 1 _v1)
  list(GET _parts 2 _v2)
  list(GET _parts 3 _v3)
  math(EXPR _ms "(${_v0} << 16) | ${_v1}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR _ls "(${_v2} << 16) | ${_v3}" OUTPUT_FORMAT HEXADECIMAL)
  set(${out_ms} ${_ms} PARENT_SCOPE)
  set(${out_ls} ${_ls} PARENT_SCOPE)
endfunction()

# A text as the assembler's UTF-16 words, each followed by ", " (the caller
# adds the terminating zero), and its length in characters.
function(_velquin_utf16 text out_words out_length)
  string(LENGTH "${text}" _length)
  string(HEX "${text}" _hex)
  string(LENGTH "${_hex}" _hex_length)
  set(_words "")
  set(_at 0)
  while(_at LESS _hex_length)
    string(SUBSTRING "${_hex}" ${_at} 2 _byte)
    math(EXPR _code "0x${_byte}")
    if(_code LESS 32 OR _code GREATER 126)
      message(FATAL_ERROR "velquin_embed_resources: \"${text}\" holds a character that is not printable ASCII")
    endif()
    string(APPEND _words "${_code}, ")
    math(EXPR _at "${_at} + 2")
  endwhile()
  set(${out_words} "${_words}" PARENT_SCOPE)
  set(${out_length} ${_length} PARENT_SCOPE)
endfunction()

function(velquin_embed_resources target)
  set(_args "${ARGN}")  # quoted: an empty text stays an element
  set(_version "")
  set(_product_version "")
  set(_translation "")
  set(_strings "")   # assembler lines of the string table's entries
  set(_nstrings 0)
  # The version's options come first, each with its fixed number of values.
  while(_args)
    list(GET _args 0 _first)
    if(_first STREQUAL "VERSION" OR _first STREQUAL "PRODUCT_VERSION")
      set(_take 1)
    elseif(_first STREQUAL "VERSION_TRANSLATION" OR _first STREQUAL "VERSION_STRING")
      set(_take 2)
    else()
      break()
    endif()
    list(LENGTH _args _n)
    if(NOT _n GREATER _take)
      message(FATAL_ERROR "velquin_embed_resources(${target}): ${_first} lacks its values")
    endif()
    list(GET _args 1 _value)
    if(_first STREQUAL "VERSION")
      set(_version "${_value}")
    elseif(_first STREQUAL "PRODUCT_VERSION")
      set(_product_version "${_value}")
    else()
      list(GET _args 2 _second)
      if(_first STREQUAL "VERSION_TRANSLATION")
        if(NOT _value MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$" OR
           NOT _second MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
          message(FATAL_ERROR "velquin_embed_resources(${target}): bad VERSION_TRANSLATION ${_value} ${_second}")
        endif()
        string(TOUPPER "${_value}${_second}" _translation)
        set(_translation_words "0x${_value}, 0x${_second}")
      else()
        _velquin_utf16("${_value}" _key_words _key_length)
        _velquin_utf16("${_second}" _text_words _text_length)
        if(_key_length EQUAL 0)
          message(FATAL_ERROR "velquin_embed_resources(${target}): a VERSION_STRING without a name")
        endif()
        # String: length, value length in characters with the zero, text;
        # the name; the text from the next 32-bit boundary.
        math(EXPR _text_length "${_text_length} + 1")
        string(APPEND _strings
          "    .balign 4\n"
          ".Lvq_s${_nstrings}:\n"
          "    .short .Lvq_s${_nstrings}_end - .Lvq_s${_nstrings}, ${_text_length}, 1\n"
          "    .short ${_key_words}0\n"
          "    .balign 4\n"
          "    .short ${_text_words}0\n"
          ".Lvq_s${_nstrings}_end:\n")
        math(EXPR _nstrings "${_nstrings} + 1")
      endif()
      list(REMOVE_AT _args 0)
    endif()
    list(REMOVE_AT _args 0 1)
  endwhile()
  if(_version STREQUAL "" AND (NOT _product_version STREQUAL "" OR NOT _translation STREQUAL "" OR _nstrings GREATER 0))
    message(FATAL_ERROR "velquin_embed_resources(${target}): the version's options need VERSION")
  endif()
  if(_nstrings GREATER 0 AND _translation STREQUAL "")
    message(FATAL_ERROR "velquin_embed_resources(${target}): VERSION_STRING needs VERSION_TRANSLATION")
  endif()
  if(_product_version STREQUAL "")
    set(_product_version "${_version}")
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
    _velquin_version_words("${_version}" _ms _ls)
    _velquin_version_words("${_product_version}" _pms _pls)
    string(APPEND _entries "    .long 16, 0, 1, 0, .Lvq_d${_count} - .Lvq_begin, .Lvq_e${_count} - .Lvq_d${_count}\n")
    # VS_VERSIONINFO: length, value length 52, binary; key "VS_VERSION_INFO";
    # padding to 32 bits; VS_FIXEDFILEINFO (signature, structure version 1.0,
    # file and product version, flags mask, flags, NT Win32 OS, application).
    string(APPEND _payload
      "    .balign 16\n"
      ".Lvq_d${_count}:\n"
      "    .short .Lvq_e${_count} - .Lvq_d${_count}, 52, 0\n"
      "    .short 86, 83, 95, 86, 69, 82, 83, 73, 79, 78, 95, 73, 78, 70, 79, 0\n"
      "    .short 0\n"
      "    .long 0xFEEF04BD, 0x00010000, ${_ms}, ${_ls}, ${_pms}, ${_pls}, 0x3F, 0, 0x40004, 1, 0, 0, 0\n")
    if(NOT _translation STREQUAL "")
      _velquin_utf16("${_translation}" _table_words _table_length)
      # StringFileInfo holding the one StringTable; VarFileInfo holding the
      # Translation (language, code page). Each child starts on 32 bits.
      string(APPEND _payload
        ".Lvq_sfi:\n"
        "    .short .Lvq_sfi_end - .Lvq_sfi, 0, 1\n"
        "    .short 83, 116, 114, 105, 110, 103, 70, 105, 108, 101, 73, 110, 102, 111, 0\n"
        "    .balign 4\n"
        ".Lvq_table:\n"
        "    .short .Lvq_table_end - .Lvq_table, 0, 1\n"
        "    .short ${_table_words}0\n"
        "${_strings}"
        ".Lvq_table_end:\n"
        ".Lvq_sfi_end:\n"
        "    .balign 4\n"
        ".Lvq_vfi:\n"
        "    .short .Lvq_vfi_end - .Lvq_vfi, 0, 1\n"
        "    .short 86, 97, 114, 70, 105, 108, 101, 73, 110, 102, 111, 0\n"
        "    .balign 4\n"
        ".Lvq_var:\n"
        "    .short .Lvq_vfi_end - .Lvq_var, 4, 0\n"
        "    .short 84, 114, 97, 110, 115, 108, 97, 116, 105, 111, 110, 0\n"
        "    .balign 4\n"
        "    .short ${_translation_words}\n"
        ".Lvq_vfi_end:\n")
    endif()
    string(APPEND _payload ".Lvq_e${_count}:\n")
    math(EXPR _count "${_count} + 1")
  endif()

  while(_args)
    list(POP_FRONT _args _type _id _file)
    _velquin_key("${_type}" t _type_id _type_name)
    _velquin_key("${_id}" n _name_id _name_name)
    if(TARGET ${_file})
      # A carried program goes in without its debugging sections (its symbols
      # stay): a setup program carries several, and every install unpacks
      # them, so they would take ten times the room.
      set(_path "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded/${_file}")
      get_property(_made TARGET ${target} PROPERTY VELQUIN_EMBEDDED_TARGETS)
      if(NOT _file IN_LIST _made)
        set_property(TARGET ${target} APPEND PROPERTY VELQUIN_EMBEDDED_TARGETS ${_file})
        add_custom_command(
          OUTPUT "${_path}"
          COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded"
          COMMAND ${CMAKE_OBJCOPY} --strip-debug "$<TARGET_FILE:${_file}>" "${_path}"
          DEPENDS ${_file}
          COMMENT "Stripping ${_file} for ${target}"
          VERBATIM)
      endif()
      list(APPEND _depends ${_file} "${_path}")
    else()
      get_filename_component(_path "${_file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      string(FIND "${_path}" "${CMAKE_BINARY_DIR}/" _in_build)
      if(NOT EXISTS "${_path}" AND NOT _in_build EQUAL 0)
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
