# Turns the catalogue JSON files into a C++ source holding them as raw string literals.
file(READ ${COMMANDS} commands_text)
file(READ ${EFFECTS} effects_text)
foreach(text IN ITEMS commands_text effects_text)
  string(FIND "${${text}}" ")CATALOGUE\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "catalogue data contains the raw string delimiter")
  endif()
endforeach()
file(WRITE ${OUT} "// Generated from src/engine/catalogue/*.json; do not edit.\n"
  "namespace pellix::engine::data {\n"
  "extern const char* const kCommandsJson;\nextern const char* const kEffectsJson;\n"
  "const char* const kCommandsJson = R\"CATALOGUE(${commands_text})CATALOGUE\";\n"
  "const char* const kEffectsJson = R\"CATALOGUE(${effects_text})CATALOGUE\";\n"
  "}\n")
