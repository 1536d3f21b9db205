# Warnings and flags shared by every target.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(ENGB_NATIVE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
else()
  # Windows: wide-character APIs, Windows 7 as the floor, the C runtime's own
  # printf conventions (%S, %I64d) for the log, and no runtime DLLs to ship.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# engb_pure_sources(<target> ...): marks a library as platform-free.
function(engb_pure_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
