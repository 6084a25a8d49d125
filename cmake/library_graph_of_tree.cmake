# cmake -DSOURCE=<repository> -DWORK=<scratch folder> -P library_graph_of_tree.cmake
# Configures the repository afresh in WORK (no build), writes its library
# graph with --graphviz and checks it for a cycle.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}" "--graphviz=${WORK}/graph.dot"
          -DVELQUIN_BUILD_TESTS=OFF -DVELQUIN_BUILD_BENCH=OFF
  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Configuring ${SOURCE} failed:\n${_out}\n${_err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${WORK}/graph.dot -P ${CMAKE_CURRENT_LIST_DIR}/check_library_graph.cmake
  RESULT_VARIABLE _check)
file(REMOVE_RECURSE "${WORK}")
if(NOT _check EQUAL 0)
  message(FATAL_ERROR "The library graph has a cycle")
endif()
