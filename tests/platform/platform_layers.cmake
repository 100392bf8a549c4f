# The platform's folders in layers, lowest first: a folder includes its own headers and those of
# folders in lower layers only, never one beside it or above it. Run as
#   cmake -DPLATFORM_DIR=<tree>/platform -P platform_layers.cmake
# and fails with every include that breaks the order. (platform/xp_machine.cpp, at the top of the
# tree and in no folder, builds the machine out of all of them.)
cmake_minimum_required(VERSION 3.20)

set(layers
  "include portable text"
  "machine pixels"
  "advapi32 ole32 powrprof"
  "user32"
  "gdi32 comctl32 cfgmgr32 winlogon wbem shell32 kernel32"
  "setupapi wtsapi32 shell")
# Includes that still run upward, to be turned around; each entry is FOLDER/FILE->INCLUDED-FOLDER.
# user32 paints and colours through gdi32's device contexts, while gdi32 finds windows and
# bitmap resources through user32.
set(known_upward
  "user32/painting.cpp->gdi32"
  "user32/sysparams.cpp->gdi32")

if(NOT PLATFORM_DIR)
  message(FATAL_ERROR "PLATFORM_DIR is not set")
endif()

set(rank 0)
set(folders "")
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" layer_folders "${layer}")
  foreach(folder IN LISTS layer_folders)
    set(rank_of_${folder} ${rank})
    list(APPEND folders ${folder})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(broken "")
file(GLOB folder_paths LIST_DIRECTORIES true "${PLATFORM_DIR}/*")
foreach(path IN LISTS folder_paths)
  if(NOT IS_DIRECTORY "${path}")
    continue()
  endif()
  get_filename_component(folder "${path}" NAME)
  if(NOT folder IN_LIST folders)
    list(APPEND broken "platform/${folder}/ is in no layer")
    continue()
  endif()
  file(GLOB sources "${path}/*.h" "${path}/*.cpp")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z0-9_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z0-9_]+)/.*" "\\1" target "${line}")
      if(target STREQUAL folder OR NOT target IN_LIST folders)
        continue()
      endif()
      if(rank_of_${target} LESS rank_of_${folder})
        continue()
      endif()
      if("${folder}/${name}->${target}" IN_LIST known_upward)
        continue()
      endif()
      list(APPEND broken "platform/${folder}/${name} includes ${target}/, which is not below ${folder}/")
    endforeach()
  endforeach()
endforeach()

if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "The platform's layers are broken:\n  ${text}")
endif()
