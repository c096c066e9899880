# Writes the function that registers every command handler: each source
# src/engine/commands/<family>/<name>.cpp that defines `void register_<family>_<name>()` is called,
# families in the order of their names. A family is a folder; adding a file or a folder needs no
# list kept by hand.
# In: OUT, SOURCES (a |-list of the handler sources).
string(REPLACE "|" ";" SOURCES "${SOURCES}")
list(SORT SOURCES)
set(decls "")
set(calls "")
foreach(src IN LISTS SOURCES)
  get_filename_component(stem ${src} NAME_WE)
  get_filename_component(dir ${src} DIRECTORY)
  get_filename_component(family ${dir} NAME)
  set(fn "register_${family}_${stem}")
  file(STRINGS ${src} found REGEX "^void ${fn}\\(\\)")
  if(found)
    string(APPEND decls "void ${fn}();\n")
    string(APPEND calls "  ${fn}();\n")
  else()
    file(STRINGS ${src} other REGEX "register_command\\(")
    if(other)
      message(FATAL_ERROR "${src} registers commands but defines no ${fn}()")
    endif()
  endif()
endforeach()
file(WRITE ${OUT}.new "// Generated from the handlers in src/engine/commands/<family>/; do not edit.\n"
  "#include \"engine/handlers.h\"\n\nnamespace pellix::engine {\n${decls}\n"
  "void register_all_handlers() {\n${calls}}\n}  // namespace pellix::engine\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
