#!/usr/bin/env bash
# Builds the suite for 32-bit Windows with MinGW-w64 against the real Windows headers, to prove that
# src/ is plain Win32 code: every source of the folders below is compiled with our warnings as
# errors, every .rc script is compiled by windres, and each program is linked into an .exe.
#
#   mingw-build.sh SRC_DIR PORTABLE_DIR OUT_DIR
#
# Exits 77 (skipped) when the toolchain is not installed.
set -euo pipefail

src="$1"
portable="$2"
out="$3"
cxx=i686-w64-mingw32-g++
windres=i686-w64-mingw32-windres

if ! command -v "$cxx" >/dev/null || ! command -v "$windres" >/dev/null; then
  echo "mingw-build: $cxx or $windres is not installed; skipped"
  exit 77
fi

flags=(-std=c++20 -O1 -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers
       -Wno-cast-function-type -I "$src" -I "$portable")
mkdir -p "$out"

# compile FOLDER: objects of src/FOLDER into OUT_DIR/FOLDER, added to `objects`.
objects=()
compile() {
  local folder="$1"
  mkdir -p "$out/$folder"
  local source
  for source in "$src/$folder"/*.cpp; do
    [ -e "$source" ] || continue
    local object="$out/$folder/$(basename "${source%.cpp}").o"
    "$cxx" "${flags[@]}" -c "$source" -o "$object"
    objects+=("$object")
  done
  for source in "$src/$folder"/*.rc; do
    [ -e "$source" ] || continue
    local object="$out/$folder/$(basename "${source%.rc}").res.o"
    "$windres" -I "$src/$folder" -I "$src" -O coff "$source" -o "$object"
    objects+=("$object")
  done
}

compile shared
compile dockdev
compile dock_service

libs=(-static -mwindows -lole32 -ladvapi32 -luser32 -lkernel32 -lwtsapi32)
"$cxx" -o "$out/QXESRV3.exe" "${objects[@]}" "${libs[@]}"
echo "mingw-build: built $out/QXESRV3.exe"
