# RapidJSON from Debian's rapidjson-dev (header-only) as deps::rapidjson, for
# both builds.
set(ENGB_RAPIDJSON_DIR /usr/include/rapidjson CACHE PATH "RapidJSON headers")
if(NOT EXISTS ${ENGB_RAPIDJSON_DIR}/document.h)
  message(FATAL_ERROR "RapidJSON not found at ${ENGB_RAPIDJSON_DIR}; run scripts/setup")
endif()

add_library(deps::rapidjson INTERFACE IMPORTED GLOBAL)
# Parsing is iterative everywhere: a recursive parse of a deeply nested text
# from outside would use up the thread's stack.
set_target_properties(deps::rapidjson PROPERTIES INTERFACE_COMPILE_DEFINITIONS
                      "RAPIDJSON_HAS_STDSTRING=1;RAPIDJSON_PARSE_DEFAULT_FLAGS=kParseIterativeFlag")
if(WIN32)
  # The cross compiler must not see the host's /usr/include: offer it a
  # folder that holds only the rapidjson headers.
  set(_engb_rapidjson_root ${CMAKE_BINARY_DIR}/deps-include)
  file(MAKE_DIRECTORY ${_engb_rapidjson_root})
  if(NOT EXISTS ${_engb_rapidjson_root}/rapidjson)
    file(CREATE_LINK ${ENGB_RAPIDJSON_DIR} ${_engb_rapidjson_root}/rapidjson SYMBOLIC)
  endif()
  set_target_properties(deps::rapidjson PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_engb_rapidjson_root})
endif()
