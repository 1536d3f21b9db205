# The body shared by the mingw-w64 toolchain files: they set
# CMAKE_SYSTEM_PROCESSOR and ENGB_TRIPLET, then include this file.
# Debian's mingw-w64, posix thread model. Test executables run under Wine
# through the emulator wrapper below.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${ENGB_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ENGB_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${ENGB_TRIPLET}-windres)
set(CMAKE_AR           /usr/bin/${ENGB_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${ENGB_TRIPLET}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${ENGB_TRIPLET} ${ENGB_EXTRA_FIND_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine, in a prefix inside the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run;--prefix=${CMAKE_BINARY_DIR}/wineprefix")

# The cross-compiled libraries that scripts/setup recorded.
if(NOT ENGB_NO_DEPS)
  if(DEFINED ENV{ENGB_DEPS_CACHE})
    set(_engb_cache "$ENV{ENGB_DEPS_CACHE}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_engb_cache "$ENV{XDG_CACHE_HOME}/engbridge-deps")
  else()
    set(_engb_cache "$ENV{HOME}/.cache/engbridge-deps")
  endif()
  include("${_engb_cache}/${ENGB_TRIPLET}/deps.cmake" OPTIONAL RESULT_VARIABLE _engb_deps)
  include("${_engb_cache}/${ENGB_TRIPLET}/test-deps.cmake" OPTIONAL)
  if(_engb_deps)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ENGB_OPENSSL_PREFIX} ${ENGB_CURL_PREFIX} ${ENGB_SQLITE_PREFIX})
  endif()
endif()
