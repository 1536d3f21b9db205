# The cross-compiled libraries recorded by scripts/setup, as imported targets:
#   deps::crypto  deps::ssl  deps::curl  deps::sqlite3  deps::zlib
# and, for tests and tools only, deps::httplib (cpp-httplib with OpenSSL).
foreach(var ENGB_OPENSSL_PREFIX ENGB_CURL_PREFIX ENGB_SQLITE_PREFIX ENGB_HTTPLIB_PREFIX)
  if(NOT ${var} OR NOT EXISTS "${${var}}")
    message(FATAL_ERROR "${var} is not set or missing; run scripts/setup")
  endif()
endforeach()

function(_engb_import target lib include)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${include}")
endfunction()

_engb_import(deps::zlib /usr/${ENGB_TRIPLET}/lib/libz.a /usr/${ENGB_TRIPLET}/include)
_engb_import(deps::crypto ${ENGB_OPENSSL_PREFIX}/lib/libcrypto.a ${ENGB_OPENSSL_PREFIX}/include)
set_property(TARGET deps::crypto PROPERTY INTERFACE_LINK_LIBRARIES ws2_32 crypt32 bcrypt advapi32 user32)
_engb_import(deps::ssl ${ENGB_OPENSSL_PREFIX}/lib/libssl.a ${ENGB_OPENSSL_PREFIX}/include)
set_property(TARGET deps::ssl PROPERTY INTERFACE_LINK_LIBRARIES deps::crypto)
_engb_import(deps::curl ${ENGB_CURL_PREFIX}/lib/libcurl.a ${ENGB_CURL_PREFIX}/include)
set_target_properties(deps::curl PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "deps::ssl;deps::zlib;ws2_32;wldap32;crypt32;normaliz;bcrypt;iphlpapi")
_engb_import(deps::sqlite3 ${ENGB_SQLITE_PREFIX}/lib/libsqlite3.a ${ENGB_SQLITE_PREFIX}/include)

add_library(deps::httplib INTERFACE IMPORTED GLOBAL)
set_target_properties(deps::httplib PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${ENGB_HTTPLIB_PREFIX}/include
  INTERFACE_COMPILE_DEFINITIONS CPPHTTPLIB_OPENSSL_SUPPORT
  INTERFACE_LINK_LIBRARIES "deps::ssl;ws2_32;crypt32")
