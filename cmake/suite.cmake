# The suite's programs and libraries in the simulator build.
#
# Suite code sees only the Windows headers (platform/include here, the real ones in the MinGW build),
# the portability header (platform/portable) and src/ itself; it is never compiled against the
# platform's internals. Each piece is a static library:
#
#   ambrix_suite_library(NAME FOLDER [LIBRARIES...])
#       every .cpp of src/FOLDER, for code several programs share (src/shared, src/dockdev).
#
#   ambrix_suite_program(NAME FOLDER <folder> IMAGE <windows path> RC <script> [LINK <libraries>...])
#       every .cpp of src/FOLDER as the program NAME. Its source defines the ordinary
#           int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
#       which this build renames by a compile definition to ambrix_suite_NAME_WinMain, so that
#       several programs live in one host. A generated file then registers the program as an image
#       of the machine, with the .rc script compiled by ambrix-rc as the image's resources:
#
#           #include "suite/<name in lower case>.h"
#           ambrix::suite::register_<name in lower case>(machine);   // places IMAGE
#           ambrix::suite::<name in lower case>_resources              // the compiled script
#
# A DLL of the suite follows the same pattern: its DllMain is renamed the same way, and its exports,
# listed in the .def file that the Windows build links with, become the image's export table.
#
# The interface library `ambrix_suite` links every program registered so far (and its generated
# headers); tests and the runner link it.
set(AMBRIX_SUITE_DIR ${PROJECT_SOURCE_DIR}/src)
set(AMBRIX_PORTABLE_HEADERS ${PROJECT_SOURCE_DIR}/platform/portable)
set(AMBRIX_SUITE_IMAGES ${CMAKE_BINARY_DIR}/suite_images)

add_library(ambrix_suite INTERFACE)
target_include_directories(ambrix_suite INTERFACE ${AMBRIX_SUITE_IMAGES})

function(ambrix_suite_compile target)
  target_include_directories(${target} PRIVATE ${AMBRIX_SUITE_DIR} ${AMBRIX_SYSTEM_HEADERS} ${AMBRIX_PORTABLE_HEADERS})
  ambrix_warnings(${target})
  # Suite code calls the platform's functions; linking them comes with whoever links the suite.
  target_link_libraries(${target} INTERFACE ambrix_platform)
endfunction()

function(ambrix_suite_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS ${AMBRIX_SUITE_DIR}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  ambrix_suite_compile(${name})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

function(ambrix_suite_program name)
  cmake_parse_arguments(PROGRAM "" "FOLDER;IMAGE;RC" "LINK" ${ARGN})
  string(TOLOWER ${name} lower)
  set(entry ambrix_suite_${name}_WinMain)

  file(GLOB sources CONFIGURE_DEPENDS ${AMBRIX_SUITE_DIR}/${PROGRAM_FOLDER}/*.cpp)
  add_library(${name} STATIC ${sources})
  ambrix_suite_compile(${name})
  target_compile_definitions(${name} PRIVATE WinMain=${entry})
  target_link_libraries(${name} PUBLIC ${PROGRAM_LINK})

  string(REPLACE "\\" "\\\\" AMBRIX_IMAGE_PATH "${PROGRAM_IMAGE}")
  set(AMBRIX_IMAGE_NAME ${name})
  set(AMBRIX_IMAGE_LOWER ${lower})
  set(AMBRIX_IMAGE_ENTRY ${entry})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/suite_program_image.h.in ${AMBRIX_SUITE_IMAGES}/suite/${lower}.h @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/suite_program_image.cpp.in ${AMBRIX_SUITE_IMAGES}/${lower}_image.cpp @ONLY)

  add_library(${name}_image STATIC ${AMBRIX_SUITE_IMAGES}/${lower}_image.cpp)
  target_include_directories(${name}_image PUBLIC ${AMBRIX_SUITE_IMAGES})
  target_link_libraries(${name}_image PUBLIC ambrix_platform PRIVATE ${name})
  ambrix_add_resources(${name}_image ${AMBRIX_SUITE_DIR}/${PROGRAM_RC} ambrix::suite::${lower}_resources)
  ambrix_warnings(${name}_image)
  target_link_libraries(ambrix_suite INTERFACE ${name}_image)
endfunction()
