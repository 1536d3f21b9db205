# Cross-compiling toolchain for the x86 (32-bit) Windows build (build/win32).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ENGB_TRIPLET i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake")
