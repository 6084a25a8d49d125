# cmake -DBIN=<program folder> -DDATA=<data/> -DOUT=<package folder> -P setup_package.cmake
# The installer as it ships: the program and what it installs from beside
# itself, in a folder of its own. The settings files come from data/: the
# program folder's copies hold what a run of the program left there. Files
# are hard links where the file system allows, so the package costs no space.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB _icons RELATIVE "${BIN}" "${BIN}/*.ico")
file(GLOB_RECURSE _trees RELATIVE "${BIN}" "${BIN}/Skin/*" "${BIN}/Language/*")
foreach(_rel IN ITEMS Velquin_Setup_x32 DeviceConfig.ini LISTS _icons _trees)
  get_filename_component(_dir "${OUT}/${_rel}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")
  file(CREATE_LINK "${BIN}/${_rel}" "${OUT}/${_rel}" COPY_ON_ERROR)
endforeach()
foreach(_file IN ITEMS SetupLayout.ini AppConfig-V1.ini AppConfig-V2.ini)
  file(COPY_FILE "${DATA}/${_file}" "${OUT}/${_file}")
endforeach()
