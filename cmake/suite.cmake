# The suite's programs and libraries in the simulator build.
#
# Suite code sees only the Windows headers (platform/include here, the real ones in the MinGW build),
# the portability header (platform/portable) and src/ itself; it is never compiled against the
# platform's internals. Each piece is a static library:
#
#   ambrix_suite_library(NAME FOLDER [LIBRARIES...])
#       every .cpp of src/FOLDER, for code several programs share (src/shared, src/dockdev).
#
#   ambrix_suite_program(NAME FOLDER <folder> IMAGE <windows path> RC <script> [LINK <libraries>...]
#                        [IMPORTS <dll>:<function>[,<function>...]...])
#       (a function written #N is the DLL's export number N, bound by ordinal)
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
# IMPORTS is the program's import table: the loader maps each DLL into the process (and runs its
# DllMain there) before WinMain, and refuses to start the program when a DLL or one of the
# functions is missing. The program reaches the functions through what it links: a DLL of the
# suite directly (its code is the image's), the maker's through the maker's import library.
#
#   ambrix_suite_dll(NAME FOLDER <folder> IMAGE <windows path> DEF <def file> HEADER <header>
#                    [RC <script>] [DEFINITIONS <definitions>...] [LINK <libraries>...])
#       a DLL of the suite: every .cpp of src/FOLDER, with its DllMain renamed the same way. Its
#       exports, listed with their ordinals in the .def file that the Windows build links with and
#       declared in HEADER, become the image's export table (generated suite/<lower>.h declares
#       register_<lower>(machine)), and RC its resources. DEFINITIONS are compiled into the DLL's
#       sources and its export table, so that one folder can give two DLLs (each renaming its
#       exports and putting its code in a namespace of its own). Link NAME into a program that
#       imports it.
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

# The C++ initializer of an image's import table from IMPORTS arguments, into `out`.
function(ambrix_suite_imports out)
  set(entries "")
  foreach(import IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${import}")
    list(GET parts 0 dll)
    list(GET parts 1 functions)
    string(REPLACE "," ";" functions "${functions}")
    set(names "")
    set(ordinals "")
    foreach(function IN LISTS functions)
      if(function MATCHES "^#([0-9]+)$")
        string(APPEND ordinals "${CMAKE_MATCH_1}, ")
      else()
        string(APPEND names "\"${function}\", ")
      endif()
    endforeach()
    string(APPEND entries "{\"${dll}\", {${names}}, {${ordinals}}}, ")
  endforeach()
  set(${out} "{${entries}}" PARENT_SCOPE)
endfunction()

# The C++ initializer of a DLL's export table from the EXPORTS of its .def file, into `out`;
# DllMain is the renamed `entry`. A line "NAME=SYMBOL @N" exports the code of the linker symbol
# SYMBOL (a C++ member function's mangled name, which both compilers share) as NAME; its
# declaration goes into `declarations`.
function(ambrix_suite_exports out declarations def entry)
  file(STRINGS ${def} lines)
  set(entries "")
  set(declared "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)(@[0-9]+)?[ \t]+@([0-9]+)")
      set(function ${CMAKE_MATCH_1})
      set(address ${function})
      if(function STREQUAL "DllMain")
        set(address ${entry})
      endif()
      string(APPEND entries "{\"${function}\", ${CMAKE_MATCH_3}, reinterpret_cast<FARPROC>(&${address})}, ")
    elseif(line MATCHES "^[ \t]+([^ \t=]+)=([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
      string(APPEND entries "{\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_3}, reinterpret_cast<FARPROC>(&${CMAKE_MATCH_2})}, ")
      string(APPEND declared "extern \"C\" void ${CMAKE_MATCH_2}();\n")
    endif()
  endforeach()
  set(${out} "{${entries}}" PARENT_SCOPE)
  set(${declarations} "${declared}" PARENT_SCOPE)
endfunction()

function(ambrix_suite_program name)
  cmake_parse_arguments(PROGRAM "" "FOLDER;IMAGE;RC" "LINK;IMPORTS" ${ARGN})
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
  ambrix_suite_imports(AMBRIX_IMAGE_IMPORTS ${PROGRAM_IMPORTS})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/suite_program_image.h.in ${AMBRIX_SUITE_IMAGES}/suite/${lower}.h @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/suite_program_image.cpp.in ${AMBRIX_SUITE_IMAGES}/${lower}_image.cpp @ONLY)

  add_library(${name}_image STATIC ${AMBRIX_SUITE_IMAGES}/${lower}_image.cpp)
  target_include_directories(${name}_image PUBLIC ${AMBRIX_SUITE_IMAGES})
  target_link_libraries(${name}_image PUBLIC ambrix_platform PRIVATE ${name})
  ambrix_add_resources(${name}_image ${AMBRIX_SUITE_DIR}/${PROGRAM_RC} ambrix::suite::${lower}_resources)
  ambrix_warnings(${name}_image)
  target_link_libraries(ambrix_suite INTERFACE ${name}_image)
endfunction()

function(ambrix_suite_dll name)
  cmake_parse_arguments(DLL "" "FOLDER;IMAGE;DEF;HEADER;RC" "LINK;DEFINITIONS" ${ARGN})
  string(TOLOWER ${name} lower)
  set(entry ambrix_suite_${name}_DllMain)

  file(GLOB sources CONFIGURE_DEPENDS ${AMBRIX_SUITE_DIR}/${DLL_FOLDER}/*.cpp)
  add_library(${name} STATIC ${sources})
  ambrix_suite_compile(${name})
  target_compile_definitions(${name} PRIVATE DllMain=${entry} ${DLL_DEFINITIONS})
  target_link_libraries(${name} PUBLIC ${DLL_LINK})

  string(REPLACE "\\" "\\\\" AMBRIX_IMAGE_PATH "${DLL_IMAGE}")
  set(AMBRIX_IMAGE_NAME ${name})
  set(AMBRIX_IMAGE_LOWER ${lower})
  set(AMBRIX_IMAGE_ENTRY ${entry})
  set(AMBRIX_IMAGE_HEADER ${DLL_HEADER})
  if(DLL_RC)
    set(AMBRIX_IMAGE_RESOURCES_DECLARATION "extern const ResourceTable ${lower}_resources;")
    set(AMBRIX_IMAGE_RESOURCES "image.resources = &${lower}_resources;")
  else()
    set(AMBRIX_IMAGE_RESOURCES_DECLARATION "")
    set(AMBRIX_IMAGE_RESOURCES "")
  endif()
  ambrix_suite_exports(AMBRIX_IMAGE_EXPORTS AMBRIX_IMAGE_EXPORT_DECLARATIONS ${AMBRIX_SUITE_DIR}/${DLL_DEF} ${entry})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${AMBRIX_SUITE_DIR}/${DLL_DEF})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/suite_dll_image.h.in ${AMBRIX_SUITE_IMAGES}/suite/${lower}.h @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/suite_dll_image.cpp.in ${AMBRIX_SUITE_IMAGES}/${lower}_image.cpp @ONLY)

  add_library(${name}_image STATIC ${AMBRIX_SUITE_IMAGES}/${lower}_image.cpp)
  target_include_directories(${name}_image PUBLIC ${AMBRIX_SUITE_IMAGES} PRIVATE ${AMBRIX_SUITE_DIR} ${AMBRIX_SYSTEM_HEADERS})
  target_link_libraries(${name}_image PUBLIC ambrix_platform PRIVATE ${name})
  target_compile_definitions(${name}_image PRIVATE ${DLL_DEFINITIONS})
  if(DLL_RC)
    ambrix_add_resources(${name}_image ${AMBRIX_SUITE_DIR}/${DLL_RC} ambrix::suite::${lower}_resources)
  endif()
  ambrix_warnings(${name}_image)
  target_link_libraries(ambrix_suite INTERFACE ${name}_image)
endfunction()
