# Turns the command catalogue (one fragment per family, src/engine/commands/<family>/catalogue.json,
# joined in the order of the families' names) and the effect catalogue into a C++ source holding
# them as raw string literals.
# In: OUT, FRAGMENTS (a ;-list of files, in order; `|` stands for `;` on the command line), EFFECTS.
string(REPLACE "|" ";" FRAGMENTS "${FRAGMENTS}")
set(commands_text "[")
set(first TRUE)
foreach(fragment IN LISTS FRAGMENTS)
  file(READ ${fragment} text)
  string(STRIP "${text}" text)
  string(LENGTH "${text}" n)
  string(SUBSTRING "${text}" 0 1 open)
  math(EXPR last "${n} - 1")
  string(SUBSTRING "${text}" ${last} 1 close)
  if(NOT open STREQUAL "[" OR NOT close STREQUAL "]")
    message(FATAL_ERROR "${fragment} must hold one list of command records")
  endif()
  math(EXPR inner "${n} - 2")
  string(SUBSTRING "${text}" 1 ${inner} text)
  string(STRIP "${text}" text)
  if(text STREQUAL "")
    continue()
  endif()
  if(NOT first)
    string(APPEND commands_text ",")
  endif()
  set(first FALSE)
  string(APPEND commands_text "\n${text}")
endforeach()
string(APPEND commands_text "\n]\n")
file(READ ${EFFECTS} effects_text)
foreach(text IN ITEMS commands_text effects_text)
  string(FIND "${${text}}" ")CATALOGUE\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "catalogue data contains the raw string delimiter")
  endif()
endforeach()
file(WRITE ${OUT}.new "// Generated from src/engine/commands/*/catalogue.json and effect/effects.json; do not edit.\n"
  "namespace pellix::engine::data {\n"
  "extern const char* const kCommandsJson;\nextern const char* const kEffectsJson;\n"
  "const char* const kCommandsJson = R\"CATALOGUE(${commands_text})CATALOGUE\";\n"
  "const char* const kEffectsJson = R\"CATALOGUE(${effects_text})CATALOGUE\";\n"
  "}\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
