# Header-only libraries from Debian, for both builds. Their folders are
# exposed through links in the build tree, so that the cross compiler never
# sees the host's /usr/include as a whole.
set(_engb_hdr ${CMAKE_BINARY_DIR}/third-party-include)
file(MAKE_DIRECTORY ${_engb_hdr})
if(NOT EXISTS /usr/include/rapidjson/document.h)
  message(FATAL_ERROR "RapidJSON not found; run scripts/setup")
endif()
file(CREATE_LINK /usr/include/rapidjson ${_engb_hdr}/rapidjson SYMBOLIC)
add_library(deps_rapidjson INTERFACE)
target_include_directories(deps_rapidjson SYSTEM INTERFACE ${_engb_hdr})
add_library(deps::rapidjson ALIAS deps_rapidjson)

# cpp-httplib: tests and tools only, never the programs.
if(EXISTS /usr/include/httplib.h)
  set(_engb_httplib ${CMAKE_BINARY_DIR}/httplib-include)
  file(MAKE_DIRECTORY ${_engb_httplib})
  file(CREATE_LINK /usr/include/httplib.h ${_engb_httplib}/httplib.h SYMBOLIC)
  add_library(deps_httplib INTERFACE)
  target_include_directories(deps_httplib SYSTEM INTERFACE ${_engb_httplib})
  add_library(deps::httplib ALIAS deps_httplib)
endif()
