# The editor page: the program (figuresmith.js and figuresmith.wasm) and the page folder
# ${CMAKE_BINARY_DIR}/web with the page's files, the program's script and the program gzip'd
# (the page's loader inflates it in the browser).

file(GLOB PELLIX_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/web/*.cpp)
set(PELLIX_WEB_JS_LIBRARY ${CMAKE_SOURCE_DIR}/src/web/page_library.js)

add_executable(figuresmith_web ${PELLIX_WEB_SOURCES})
target_link_libraries(figuresmith_web PRIVATE pellix_ui)
target_precompile_headers(figuresmith_web REUSE_FROM pellix_doc)
set_target_properties(figuresmith_web PROPERTIES
  OUTPUT_NAME figuresmith
  SUFFIX .js
  # Relink when the page's script side changes.
  LINK_DEPENDS ${PELLIX_WEB_JS_LIBRARY})
target_link_options(figuresmith_web PRIVATE
  -sUSE_GLFW=3
  -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1
  -sMODULARIZE=1
  -sEXPORT_NAME=createFigureSmith
  -sENVIRONMENT=web
  # main starts the editor; the page's script side allocates the texts and bytes it hands over.
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free,_figuresmith_web_wake,_figuresmith_web_webgl_context_lost,_figuresmith_web_open_file,_figuresmith_web_request,_figuresmith_web_pinch,_figuresmith_web_wheel,_figuresmith_web_copy,_figuresmith_web_paste"
  "SHELL:--js-library ${PELLIX_WEB_JS_LIBRARY}")

set(PELLIX_PAGE_DIR ${CMAKE_BINARY_DIR}/web)
file(GLOB PELLIX_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set(PELLIX_PAGE_OUTPUTS ${PELLIX_PAGE_DIR}/figuresmith.js ${PELLIX_PAGE_DIR}/figuresmith.wasm.gz)
foreach(file ${PELLIX_PAGE_FILES})
  get_filename_component(name ${file} NAME)
  list(APPEND PELLIX_PAGE_OUTPUTS ${PELLIX_PAGE_DIR}/${name})
endforeach()

# The page folder holds only what is served: the program only compressed (-n: no name or time in
# the header, so an unchanged program gives the same file).
add_custom_command(
  OUTPUT ${PELLIX_PAGE_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PELLIX_PAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${PELLIX_PAGE_DIR}/figuresmith.wasm
  COMMAND ${CMAKE_COMMAND} -E copy ${PELLIX_PAGE_FILES} ${PELLIX_PAGE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:figuresmith_web> ${PELLIX_PAGE_DIR}/figuresmith.js
  COMMAND sh -c "gzip -9 -n -c '$<TARGET_FILE_DIR:figuresmith_web>/figuresmith.wasm' > '${PELLIX_PAGE_DIR}/figuresmith.wasm.gz.tmp'"
  COMMAND ${CMAKE_COMMAND} -E rename ${PELLIX_PAGE_DIR}/figuresmith.wasm.gz.tmp ${PELLIX_PAGE_DIR}/figuresmith.wasm.gz
  DEPENDS figuresmith_web ${PELLIX_PAGE_FILES}
  COMMENT "Assembling the editor page in ${PELLIX_PAGE_DIR}"
  VERBATIM)
add_custom_target(figuresmith_page ALL DEPENDS ${PELLIX_PAGE_OUTPUTS})
