# Refuses includes that climb the layers: a file in src/<layer>/ may include only its own layer and
# the layers below it. The link lines keep most climbs out too, but not one that only needs a
# header (an inline function, a type), nor one whose symbols another object happened to pull in.
#
#   cmake -DROOT=<folder holding src/> -DLAYERS=doc,geom,… -DTOPS=web,cli -P check_layers.cmake
#
# LAYERS are lowest first; TOPS sit above every layer and beside each other (neither includes the
# other). The engine's command handlers (engine/commands/) are its own business:
# only the engine includes them. Every offending line is listed; any makes the check fail.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<repository> -DLAYERS=<lowest,…> [-DTOPS=<program,…>] -P check_layers.cmake")
endif()
string(REPLACE "," ";" LAYERS "${LAYERS}")
string(REPLACE "," ";" TOPS "${TOPS}")
if(NOT IS_DIRECTORY "${ROOT}/src")
  message(FATAL_ERROR "${ROOT}/src is not a folder")
endif()

set(rank 0)
foreach(layer IN LISTS LAYERS)
  set(rank_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()
foreach(top IN LISTS TOPS)
  set(rank_${top} ${rank})
endforeach()

set(faults "")
set(checked 0)
foreach(from IN LISTS LAYERS TOPS)
  file(GLOB_RECURSE files "${ROOT}/src/${from}/*.h" "${ROOT}/src/${from}/*.cpp")
  foreach(file IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"")
        continue()  # the part of a line after a ';'
      endif()
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" target "${line}")
      if(target MATCHES "(^|/)\\.\\.(/|$)")
        list(APPEND faults "${shown}: \"${target}\": include by the layer's folder, not by a relative path")
        continue()
      endif()
      if(NOT target MATCHES "^([A-Za-z0-9_]+)/")
        continue()  # a file beside it
      endif()
      set(to "${CMAKE_MATCH_1}")
      if(NOT DEFINED rank_${to})
        continue()  # not one of ours
      endif()
      if(to STREQUAL from)
        continue()
      endif()
      if(NOT rank_${to} LESS rank_${from})
        list(APPEND faults "${shown}: \"${target}\": ${from} may not include ${to}")
      elseif(to STREQUAL "engine" AND target MATCHES "^engine/(cmd|commands)/")
        list(APPEND faults "${shown}: \"${target}\": the command handlers are the engine's own (move what ${from} needs to doc or geom)")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT}/src")
endif()
list(LENGTH faults count)
if(count GREATER 0)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "${count} include(s) climb the layers (${LAYERS}; then ${TOPS}):\n  ${text}")
endif()
message(STATUS "layers: ${checked} files, no include climbs")
