# velquin_drop_unshipped(<program folder> <manifest> <relative path>...):
# the files a build copied into the program folder as they are, listed with
# their hashes in the manifest. A file that the last build put there and
# data/ no longer ships is removed, with its folders when they are left
# empty, while it still holds what the build put there; one changed since is
# kept and named. Usable in script mode (cmake -P) too.

# The folder <folder>/<dir> and those above it, below <folder>, as far as
# they are empty.
function(_velquin_remove_empty_folders folder dir)
  while(dir)
    file(GLOB _left LIST_DIRECTORIES true "${folder}/${dir}/*" "${folder}/${dir}/.*")
    if(_left OR IS_SYMLINK "${folder}/${dir}" OR NOT IS_DIRECTORY "${folder}/${dir}")
      break()
    endif()
    file(REMOVE_RECURSE "${folder}/${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endfunction()

function(velquin_drop_unshipped folder manifest)
  set(_now ${ARGN})
  if(EXISTS "${manifest}")
    file(STRINGS "${manifest}" _lines)
    foreach(_line IN LISTS _lines)
      string(REGEX MATCH "^([0-9a-f]+) (.+)$" _ok "${_line}")
      if(NOT _ok)
        continue()
      endif()
      set(_hash "${CMAKE_MATCH_1}")
      set(_rel "${CMAKE_MATCH_2}")
      if(_rel IN_LIST _now OR _rel MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${_rel}")
        continue()
      endif()
      set(_file "${folder}/${_rel}")
      if(IS_SYMLINK "${_file}" OR NOT EXISTS "${_file}" OR IS_DIRECTORY "${_file}")
        continue()
      endif()
      file(SHA256 "${_file}" _there)
      if(NOT _there STREQUAL _hash)
        message(NOTICE "${_file} is no longer shipped (data/${_rel} is gone), but it changed since the build "
                       "put it there, so it is kept: delete it if it is not yours.")
        continue()
      endif()
      file(REMOVE "${_file}")
      message(NOTICE "Removed ${_file}: data/${_rel} is gone.")
      get_filename_component(_dir "${_rel}" DIRECTORY)
      _velquin_remove_empty_folders("${folder}" "${_dir}")
    endforeach()
  endif()
  set(_list "")
  foreach(_rel IN LISTS _now)
    if(EXISTS "${folder}/${_rel}")
      file(SHA256 "${folder}/${_rel}" _hash)
      string(APPEND _list "${_hash} ${_rel}\n")
    endif()
  endforeach()
  file(WRITE "${manifest}" "${_list}")
endfunction()

# velquin_drop_unshipped_skin(<program folder> <skin's folder there> <the
# skin maker's manifest>): a skin whose folder is gone from data/: what the
# skin maker drew for it is removed, and its folders where they are left
# empty.
function(velquin_drop_unshipped_skin folder skin manifest)
  if(NOT EXISTS "${manifest}")
    return()
  endif()
  file(STRINGS "${manifest}" _files)
  foreach(_rel IN LISTS _files)
    if(_rel MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${_rel}")
      continue()
    endif()
    set(_file "${folder}/${skin}/${_rel}")
    if(NOT IS_SYMLINK "${_file}" AND EXISTS "${_file}" AND NOT IS_DIRECTORY "${_file}")
      file(REMOVE "${_file}")
      get_filename_component(_dir "${skin}/${_rel}" DIRECTORY)
      _velquin_remove_empty_folders("${folder}" "${_dir}")
    endif()
  endforeach()
  file(REMOVE "${manifest}")
  message(NOTICE "Removed the skin ${folder}/${skin}: its folder in data/ is gone.")
endfunction()
