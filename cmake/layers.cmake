# The layers of src/, each a library of its own that links the ones below
# it, and the build step that keeps their includes pointing down.
# All headers are reached from the one root src/ ("sweep/mask.h"), so the
# compiler alone would let any file include any other: the step
# cmake/check-layers.cmake reads each layer's sources and headers before
# the layer is compiled and stops the build at an include of a folder that
# is not the layer's own or one below it. Separate include roots per layer
# would need every header moved into a folder per layer, or trees of links
# made at configure time, which a native Windows build cannot count on;
# the check names the file, the line and the rule instead of a missing
# header.
include_guard(GLOBAL)

# The check of FILES against the folders INCLUDES, as the target
# foldersweep_NAME_includes; each call also sets FOLDERSWEEP_LAYER_NAME to
# INCLUDES, for the test that plants an include against the order.
function(foldersweep_include_check name)
  cmake_parse_arguments(C "" "" "INCLUDES;FILES" ${ARGN})
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
  # Commas, not semicolons, between the items: the lists pass one shell.
  string(REPLACE ";" "," allowed "${C_INCLUDES}")
  string(REPLACE ";" "," files "${C_FILES}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${name} -DALLOWED=${allowed}
            -DFILES=${files} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check-layers.cmake
    DEPENDS ${C_FILES} ${PROJECT_SOURCE_DIR}/cmake/check-layers.cmake
    COMMENT "Checking the includes of the ${name} layer"
    VERBATIM)
  add_custom_target(foldersweep_${name}_includes DEPENDS ${stamp})
  set(FOLDERSWEEP_LAYER_${name} "${C_INCLUDES}" PARENT_SCOPE)
endfunction()

# The layer NAME: the library foldersweep_NAME of SOURCES, the folder
# src/FOLDER whose sources and headers may include from INCLUDES (its own
# folder among them), linking the layers LINKS below it.
function(foldersweep_layer name)
  cmake_parse_arguments(L "" "FOLDER" "INCLUDES;LINKS;SOURCES" ${ARGN})
  add_library(foldersweep_${name} STATIC ${L_SOURCES})
  target_link_libraries(foldersweep_${name} PUBLIC ${L_LINKS} PRIVATE foldersweep_flags)
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${L_FOLDER}/*.h)
  set(files ${headers})
  foreach(source IN LISTS L_SOURCES)
    list(APPEND files ${PROJECT_SOURCE_DIR}/${source})
  endforeach()
  foldersweep_include_check(${name} INCLUDES ${L_INCLUDES} FILES ${files})
  add_dependencies(foldersweep_${name} foldersweep_${name}_includes)
  set(FOLDERSWEEP_LAYER_${name} "${L_INCLUDES}" PARENT_SCOPE)
endfunction()
