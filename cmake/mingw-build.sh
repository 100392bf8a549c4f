#!/usr/bin/env bash
# Builds the suite for 32-bit Windows with MinGW-w64 against the real Windows headers, to prove that
# src/ is plain Win32 code: every source of the folders below is compiled with our warnings as
# errors, every .rc script is compiled by windres, each program is linked into an .exe and the hook
# library into a DLL with a shared data section; the applets and the uninstall helper are DLLs whose
# exports are checked against their .def files.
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
dlltool=i686-w64-mingw32-dlltool
objdump=i686-w64-mingw32-objdump

if ! command -v "$cxx" >/dev/null || ! command -v "$windres" >/dev/null; then
  echo "mingw-build: $cxx or $windres is not installed; skipped"
  exit 77
fi

flags=(-std=c++20 -O1 -Wall -Wextra -Werror -Wno-unused-parameter -Wno-missing-field-initializers
       -Wno-cast-function-type -I "$src" -I "$portable")
mkdir -p "$out"

# compile FOLDER [BUILD [FLAG...]]: objects of src/FOLDER, compiled with the extra FLAGs, into
# OUT_DIR/BUILD (OUT_DIR/FOLDER when no BUILD is given), added to `objects`. A folder built twice
# with different flags gets a BUILD name for each build.
objects=()
compile() {
  local folder="$1"
  local build="${2:-$1}"
  local extra=("${@:3}")
  mkdir -p "$out/$build"
  local source
  for source in "$src/$folder"/*.cpp; do
    [ -e "$source" ] || continue
    local object="$out/$build/$(basename "${source%.cpp}").o"
    "$cxx" "${flags[@]}" "${extra[@]}" -c "$source" -o "$object"
    objects+=("$object")
  done
  for source in "$src/$folder"/*.rc; do
    [ -e "$source" ] || continue
    local object="$out/$build/$(basename "${source%.rc}").res.o"
    "$windres" -I "$src/$folder" -I "$src" -O coff "$source" -o "$object"
    objects+=("$object")
  done
}

# import_library DEF: an import library OUT_DIR/lib<name>.a made from a .def file, whose stdcall
# names are exported undecorated.
import_library() {
  local def="$1"
  local name
  name="$(basename "${def%.def}" | tr '[:upper:]' '[:lower:]')"
  "$dlltool" -k -d "$def" -l "$out/lib$name.a"
  echo "$out/lib$name.a"
}

system_libs=(-lole32 -loleaut32 -ladvapi32 -luser32 -lkernel32 -lwtsapi32 -lshell32 -luuid -lwbemuuid)

compile shared
shared_objects=("${objects[@]}")

objects=()
compile dockdev
compile dock_service
"$cxx" -o "$out/QXESRV3.exe" "${shared_objects[@]}" "${objects[@]}" -static -mwindows "${system_libs[@]}"
echo "mingw-build: built $out/QXESRV3.exe"

# The hook library: its shared section holds the state every process that maps it sees, and its
# .def file gives the exports their ordinals.
objects=()
compile menu_hook
"$cxx" -shared -o "$out/QXEEJMD.dll" "${objects[@]}" "$out/shared/eject_messages.o" "$src/menu_hook/QXEEJMD.def" -Wl,--kill-at -static \
  -luser32 -lkernel32
if ! "$objdump" -h "$out/QXEEJMD.dll" | grep -A1 '[.]shared' | grep -q 'SHARED'; then
  echo "mingw-build: QXEEJMD.dll has no shared data section" >&2
  exit 1
fi
echo "mingw-build: built $out/QXEEJMD.dll"

# The eject helper links against the hook library and the maker's dock information library.
objects=()
compile eject_helper
"$cxx" -o "$out/QXEEJME.exe" "${shared_objects[@]}" "${objects[@]}" "$(import_library "$src/menu_hook/QXEEJMD.def")" \
  "$(import_library "$src/eject_helper/QXEKORVD.def")" -static -mwindows "${system_libs[@]}"
echo "mingw-build: built $out/QXEEJME.exe"

# The display profile keeper binds the dock information library at run time, as the dock service
# does, through the same dock device code.
objects=()
compile dockdev
compile display_keeper
"$cxx" -o "$out/QXERzCtl.exe" "${shared_objects[@]}" "${objects[@]}" -static -mwindows "${system_libs[@]}"
echo "mingw-build: built $out/QXERzCtl.exe"

# The Swapbay program reaches the bay's firmware through the maker's hardware-interface library,
# which exports its one entry point by number only, so the import must carry ordinal 2 and no name.
# The device tree calls come from cfgmgr32 directly, except the one that is bound at run time.
objects=()
compile swapbay
"$cxx" -o "$out/qxeswb32.exe" "${shared_objects[@]}" "${objects[@]}" "$(import_library "$src/swapbay/HWIFC.def")" \
  -static -mwindows -ladvapi32 -luser32 -lwtsapi32 -lcfgmgr32 -lkernel32
hwifc_imports="$("$objdump" -p "$out/qxeswb32.exe" |
  awk '/DLL Name: HWIFC[.]dll/ { found = 1; next } found && NF == 0 { found = 0 } found && !/Hint\/Ord/')"
if ! [[ "$hwifc_imports" =~ ^[[:space:]]*80000002[[:space:]]+2[[:space:]]+'<none>'[[:space:]]*$ ]]; then
  echo "mingw-build: qxeswb32.exe does not import HWIFC.dll by ordinal 2 alone:" >&2
  echo "$hwifc_imports" >&2
  exit 1
fi
echo "mingw-build: built $out/qxeswb32.exe"

# The settings applet: a Control Panel applet, which is a DLL named .cpl whose one export is
# CPlApplet at ordinal 1, built twice from the same sources; qxeprpj shows the Swapbay page first.
# As for the hook library, the .def file names the stdcall export with its decoration and
# --kill-at exports it undecorated.
applet_exports() {
  "$objdump" -p "$1" | awk '
    /^Export Address Table --/ { table = "address"; next }
    /^\[Ordinal\/Name Pointer\] Table/ { table = "names"; next }
    NF == 0 { table = "" }
    table == "address" && match($0, /\+base\[ *[0-9]+\]/) {
      entry = $0; sub(/^[^[]*\[ */, "", entry); sub(/\].*/, "", entry)
      ordinal = substr($0, RSTART + 6, RLENGTH - 7); gsub(/ /, "", ordinal)
      ordinals[entry] = ordinal
    }
    table == "names" && /^[ \t]*\[/ {
      entry = $0; sub(/^[^[]*\[ */, "", entry); sub(/\].*/, "", entry)
      print ordinals[entry], $NF
    }'
}
for applet in qxeprop qxeprpj; do
  applet_flags=()
  if [ "$applet" = qxeprpj ]; then
    applet_flags=(-DQXE_SWAPBAY_PAGE_FIRST)
  fi
  objects=()
  compile settings_applet "$applet" "${applet_flags[@]}"
  "$cxx" -shared -o "$out/$applet.cpl" "${shared_objects[@]}" "${objects[@]}" "$src/settings_applet/qxeprop.def" \
    -Wl,--kill-at -static -luser32 -ladvapi32 -lcomctl32 -lgdi32 -lcfgmgr32 -lkernel32
  exports="$(applet_exports "$out/$applet.cpl")"
  if [ "$exports" != "1 CPlApplet" ]; then
    echo "mingw-build: $applet.cpl does not export CPlApplet alone, by name at ordinal 1:" >&2
    echo "$exports" >&2
    exit 1
  fi
  echo "mingw-build: built $out/$applet.cpl"
done

# The uninstall helper: a DLL the product's setup program calls, whose eight stdcall exports keep
# the ordinals its .def file gives them, 1 to 8 in that file's order. As for the applets, the .def
# file names them with their decoration and --kill-at exports them undecorated. Ordinal 9 is the
# assignment operator of its class CUninst under the name a Windows C++ caller imports.
objects=()
compile uninstall_helper
"$cxx" -shared -o "$out/RMVKIT.dll" "${shared_objects[@]}" "${objects[@]}" "$src/uninstall_helper/RMVKIT.def" \
  -Wl,--kill-at -static -ladvapi32 -luser32 -lkernel32
exports="$(applet_exports "$out/RMVKIT.dll" | sort -n)"
expected="1 LoadAndStartDeviceDriver
2 LoadDeviceDriver
3 QXEStartModule
4 RemoveProgram
5 UninstInitialize
6 UninstUnInitialize
7 UninstallService
8 UnloadDeviceDriver
9 ??4CUninst@@QAEAAV0@ABV0@@Z"
if [ "$exports" != "$expected" ]; then
  echo "mingw-build: RMVKIT.dll does not export the nine names of RMVKIT.def at ordinals 1 to 9:" >&2
  echo "$exports" >&2
  exit 1
fi
echo "mingw-build: built $out/RMVKIT.dll"
