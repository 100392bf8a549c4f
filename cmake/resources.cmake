# Resource scripts: builds the resource compiler and offers
#
#   ambrix_add_resources(TARGET SCRIPT SYMBOL)
#
# which compiles SCRIPT (.rc) at build time into a C++ file defining
# `const ambrix::ResourceTable SYMBOL` and adds it to TARGET. The script is recompiled when it, a
# file it includes, or an icon or bitmap it embeds changes (ambrix-rc writes the list as a depfile).
# TARGET must link ambrix_platform, whose headers declare the table.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../tools/rc ${CMAKE_BINARY_DIR}/tools/rc)

set(AMBRIX_SYSTEM_HEADERS ${CMAKE_CURRENT_LIST_DIR}/../platform/include)
cmake_path(NORMAL_PATH AMBRIX_SYSTEM_HEADERS)

function(ambrix_add_resources target script symbol)
  get_filename_component(script_path ${script} ABSOLUTE)
  string(REPLACE "::" "_" file_stem ${symbol})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/resources/${file_stem}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources
    COMMAND ambrix-rc --symbol ${symbol} -I ${AMBRIX_SYSTEM_HEADERS} --depfile ${output}.d -o ${output} ${script_path}
    DEPENDS ambrix-rc ${script_path}
    DEPFILE ${output}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
