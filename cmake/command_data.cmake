# The engine's generated sources: the command catalogue joined from its fragments
# (src/engine/commands/<family>/catalogue.json) with the effect catalogue, and the function that
# registers every handler. Sets <catalogue_var> and <families_var> to the two sources.
function(pellix_command_data root catalogue_var families_var)
  set(COMMANDS_DIR ${root}/src/engine/commands)
  file(GLOB CATALOGUE_FRAGMENTS CONFIGURE_DEPENDS ${COMMANDS_DIR}/*/catalogue.json)
  list(SORT CATALOGUE_FRAGMENTS)
  list(JOIN CATALOGUE_FRAGMENTS "|" fragments_arg)
  set(EFFECTS_JSON ${COMMANDS_DIR}/effect/effects.json)
  set(CATALOGUE_CPP ${CMAKE_BINARY_DIR}/generated/catalogue_data.cpp)
  add_custom_command(
    OUTPUT ${CATALOGUE_CPP}
    COMMAND ${CMAKE_COMMAND} -DOUT=${CATALOGUE_CPP} "-DFRAGMENTS=${fragments_arg}" -DEFFECTS=${EFFECTS_JSON}
            -P ${root}/cmake/embed_catalogue.cmake
    DEPENDS ${CATALOGUE_FRAGMENTS} ${EFFECTS_JSON} ${root}/cmake/embed_catalogue.cmake
    COMMENT "Embedding the command catalogue" VERBATIM)
  file(GLOB COMMAND_SOURCES CONFIGURE_DEPENDS ${COMMANDS_DIR}/*/*.cpp)
  list(JOIN COMMAND_SOURCES "|" sources_arg)
  set(FAMILIES_CPP ${CMAKE_BINARY_DIR}/generated/command_families.cpp)
  add_custom_command(
    OUTPUT ${FAMILIES_CPP}
    COMMAND ${CMAKE_COMMAND} -DOUT=${FAMILIES_CPP} "-DSOURCES=${sources_arg}"
            -P ${root}/cmake/command_families.cmake
    DEPENDS ${COMMAND_SOURCES} ${root}/cmake/command_families.cmake
    COMMENT "Listing the command families" VERBATIM)
  set(${catalogue_var} ${CATALOGUE_CPP} PARENT_SCOPE)
  set(${families_var} ${FAMILIES_CPP} PARENT_SCOPE)
endfunction()
