# RapidJSON, header-only from Debian, for both builds. Its folder is exposed
# through a link in the build tree, so that the cross compiler never sees the
# host's /usr/include as a whole.
set(_engb_hdr ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${_engb_hdr})
if(NOT EXISTS /usr/include/rapidjson/document.h)
  message(FATAL_ERROR "RapidJSON not found; run scripts/setup")
endif()
file(CREATE_LINK /usr/include/rapidjson ${_engb_hdr}/rapidjson SYMBOLIC)
add_library(deps_rapidjson INTERFACE)
target_include_directories(deps_rapidjson SYSTEM INTERFACE ${_engb_hdr})
add_library(deps::rapidjson ALIAS deps_rapidjson)
