# Resource scripts (Windows build only), compiled with windres.
enable_language(RC)

# engb_resource_library(<target> <file below bin/> RC <scripts> [DEPENDS <files>]):
# a resource-only DLL: no code, no entry point, no imports. The scripts see
# the source root as include directory; DEPENDS lists the files they include.
function(engb_resource_library name file)
  cmake_parse_arguments(R "" "" "RC;DEPENDS" ${ARGN})
  add_library(${name} MODULE ${R_RC})
  get_filename_component(dir "${CMAKE_BINARY_DIR}/bin/${file}" DIRECTORY)
  get_filename_component(output "${file}" NAME)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${output}"
    LIBRARY_OUTPUT_DIRECTORY "${dir}"
    LINKER_LANGUAGE C)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -nostdlib -Wl,--entry=0)
  if(R_DEPENDS)
    set_source_files_properties(${R_RC} TARGET_DIRECTORY ${name} PROPERTIES OBJECT_DEPENDS "${R_DEPENDS}")
  endif()
endfunction()

# engb_program_resources(<target> RC <script> DEPENDS <files>): a program's
# own resources (icon, version record, string table) as an object library
# that the program links.
function(engb_program_resources name)
  cmake_parse_arguments(R "" "" "RC;DEPENDS" ${ARGN})
  add_library(${name} OBJECT ${R_RC})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(R_DEPENDS)
    set_source_files_properties(${R_RC} TARGET_DIRECTORY ${name} PROPERTIES OBJECT_DEPENDS "${R_DEPENDS}")
  endif()
endfunction()
