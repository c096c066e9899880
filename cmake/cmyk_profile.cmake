# The CMYK working profile, compiled in so that every build converts colours the same way.
# Sets CMYK_PROFILE_CPP to the generated source; PELLIX_ROOT is the repository root.
set(CMYK_PROFILE "/usr/share/color/icc/ghostscript/default_cmyk.icc" CACHE FILEPATH "CMYK working profile")
set(CMYK_PROFILE_CPP ${CMAKE_BINARY_DIR}/generated/cmyk_profile.cpp)
add_custom_command(
  OUTPUT ${CMYK_PROFILE_CPP}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMYK_PROFILE} -DOUT=${CMYK_PROFILE_CPP} -DNAME=kCmykProfile
          -P ${PELLIX_ROOT}/cmake/embed_binary.cmake
  DEPENDS ${CMYK_PROFILE} ${PELLIX_ROOT}/cmake/embed_binary.cmake
  COMMENT "Embedding the CMYK working profile")
