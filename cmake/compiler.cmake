# Warnings and flags shared by every target.

# ccache, when installed, for every compile. Paths below the folder that holds
# the source tree are hashed relative to the build folder, so clones and work
# trees side by side share the cache.
find_program(ENGB_CCACHE ccache)
if(ENGB_CCACHE)
  get_filename_component(_engb_ccache_base "${PROJECT_SOURCE_DIR}/.." ABSOLUTE)
  set(_engb_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${_engb_ccache_base} CCACHE_NOHASHDIR=1
      ${ENGB_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_engb_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_engb_launcher})
endif()
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(ENGB_FUZZ AND NOT (ENGB_NATIVE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  message(FATAL_ERROR "ENGB_FUZZ needs the native build with clang: -DENGB_NATIVE=ON -DCMAKE_CXX_COMPILER=clang++-14")
endif()

if(ENGB_NATIVE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  if(ENGB_FUZZ)
    # Coverage feedback in every library the harnesses link; the harnesses
    # add libFuzzer's own main (fuzz/CMakeLists.txt).
    add_compile_options(-fsanitize=fuzzer-no-link
                        -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/ubsan_ignore.txt)
  endif()
else()
  # Windows: wide-character APIs, Windows 7 as the floor, the C runtime's own
  # printf conventions (%S, %I64d) for the log, and no runtime DLLs to ship.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
  # Sections start on page boundaries in the file too, so that a loader can
  # map them from the file instead of reading them into private memory
  # (Wine does so only for page-aligned sections); Windows maps them either
  # way. The programs grow by a few kilobytes.
  add_link_options(-Wl,--file-alignment=0x1000)
endif()

# engb_pure_sources(<target> ...): marks a library as platform-free.
function(engb_pure_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
