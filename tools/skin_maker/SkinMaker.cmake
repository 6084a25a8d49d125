# velquin_skin(<source folder> <output folder> [TARGET <name>] [BYPRODUCTS <file>...])
#
# Draws at build time the skin whose description is <source folder>/skin.txt into
# <output folder>, and copies the folder's other files (SkinSetting.ini ...)
# beside the pictures. The pictures are drawn again only when a file of the
# source folder or the skin maker changes. The target is added to ALL; its name
# is TARGET or "skin_" followed by the output folder, and is also left in
# VELQUIN_SKIN_TARGET. BYPRODUCTS names pictures that other rules take as
# inputs (a program's embedded icon).
function(velquin_skin source output)
  cmake_parse_arguments(ARG "" "TARGET" "BYPRODUCTS" ${ARGN})
  get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${output}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  file(RELATIVE_PATH _where "${CMAKE_BINARY_DIR}" "${output}")
  string(MAKE_C_IDENTIFIER "skin_${_where}" _id)
  if(ARG_TARGET)
    set(_target ${ARG_TARGET})
  else()
    set(_target ${_id})
  endif()
  file(GLOB_RECURSE _inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${source}/*")
  set(_stamp "${CMAKE_CURRENT_BINARY_DIR}/${_id}.stamp")
  # A file removed from the source folder changes no remaining input, so the list
  # of inputs is an input too; it is rewritten only when it changes.
  set(_list "${CMAKE_CURRENT_BINARY_DIR}/${_id}.inputs")
  string(REPLACE ";" "\n" _text "${_inputs}")
  if(EXISTS "${_list}")
    file(READ "${_list}" _old)
  else()
    set(_old "")
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE "${_list}" "${_text}")
  endif()
  # The manifest lists what the last run wrote, so that pictures dropped from the
  # description do not linger in the output folder.
  add_custom_command(OUTPUT "${_stamp}" BYPRODUCTS ${ARG_BYPRODUCTS}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:velquin-skin-maker> --manifest "${CMAKE_CURRENT_BINARY_DIR}/${_id}.files"
            "${source}" "${output}"
    COMMAND ${CMAKE_COMMAND} -E touch "${_stamp}"
    DEPENDS ${_inputs} "${_list}" velquin-skin-maker
    COMMENT "Drawing skin ${_where}"
    VERBATIM)
  add_custom_target(${_target} ALL DEPENDS "${_stamp}")
  set(VELQUIN_SKIN_TARGET ${_target} PARENT_SCOPE)
endfunction()
