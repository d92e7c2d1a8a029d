# The include check of one layer, run as a step of the build:
#   cmake -DLAYER=NAME -DALLOWED=base,host,... -DFILES=a.cc,b.h,...
#         [-DSTAMP=FILE] -P check-layers.cmake
# Every quoted include of FILES must name a header of a folder in ALLOWED
# (the layer's own and those below it, "host/posix" counting as a folder of
# its own); any other stops the build with the file, the line and the
# folder it reached for. Angle-bracket includes are the system's and the
# libraries', which this check leaves alone. On success the STAMP file is
# touched, so the check runs again only when one of FILES changes.
cmake_minimum_required(VERSION 3.18)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
string(REPLACE "," ";" FILES "${FILES}")
set(refused "")
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(READ "${file}" text)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    get_filename_component(folder "${header}" DIRECTORY)
    if(NOT folder IN_LIST ALLOWED)
      # The line number, counted from the line's first place in the file.
      string(FIND "${text}" "${line}" at)
      string(SUBSTRING "${text}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks at)
      math(EXPR at "${at} + 1")
      if(folder STREQUAL "")
        set(folder "(no folder)")
      endif()
      string(APPEND refused
        "${file}:${at}: includes ${header}: ${folder} is not below the ${LAYER} layer\n")
    endif()
  endforeach()
endforeach()
if(refused)
  string(REPLACE ";" ", " allowed_text "${ALLOWED}")
  # Unwrapped, one refusal a line, for an editor to jump to.
  message(NOTICE "${refused}")
  message(FATAL_ERROR "The ${LAYER} layer may include from: ${allowed_text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
