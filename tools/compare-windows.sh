#!/usr/bin/env bash
# Same bytes on Windows: cross-builds the tree for Windows x86-64 with
# MinGW-w64, checks that the DLL exports daubwell_init alone and needs no
# runtime DLL of the toolchain, runs its tests under Wine, then renders the
# example scripts and a generated set of hostile scripts with the x86-64 and
# the Windows daubwell-render (the DLL loaded by the stand-in engine with
# LoadLibrary) and fails on any difference in image bytes, call answers or
# exit status.
#
#   tools/compare-windows.sh            (or ./run windows)
#
# Environment:
#   DAUBWELL_X86_BUILD_DIR      x86-64 build to compare against (default build-x86-ref;
#                               an existing Release build such as build/ is reused)
#   DAUBWELL_WINDOWS_BUILD_DIR  Windows build (default build-windows)
#   DAUBWELL_COMPARE_SEEDS      how many generator seeds (default 160)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

X86_DIR=$(realpath -m "${DAUBWELL_X86_BUILD_DIR:-build-x86-ref}")
WIN_DIR=$(realpath -m "${DAUBWELL_WINDOWS_BUILD_DIR:-build-windows}")
SEED_COUNT=${DAUBWELL_COMPARE_SEEDS:-160}
JOBS=$(nproc)
# shellcheck source=tools/platform-compare.sh
source tools/platform-compare.sh

# Console programs under Wine in a prefix of the build's own: no display, no
# Wine messages, no Mono or Gecko (the toolchain file runs CTest's the same way).
export WINEPREFIX=$WIN_DIR/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

# Programs print their lines with Windows line ends.
win() {
	wine "$@"
}

build_windows() {
	mkdir -p "$WIN_DIR"
	# Made once, before the build starts Windows programs to list its tests.
	[[ -f $WINEPREFIX/system.reg ]] || wineboot --init >/dev/null 2>&1
	cmake -S . -B "$WIN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/x86_64-w64-mingw32.cmake" >/dev/null
	cmake --build "$WIN_DIR" --parallel "$JOBS"
}

# The DLL as Godot meets it: daubwell_init its only export, and no DLL to load
# beside the system's own (the C and C++ runtimes are linked in).
check_dll() {
	local dll=$WIN_DIR/lib/libdaubwell.dll
	local exports imports
	exports=$(x86_64-w64-mingw32-objdump -p "$dll" |
		sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[ *[0-9]+\]/ { print $NF }')
	if [[ $exports != daubwell_init ]]; then
		echo "FAIL: the DLL exports" $exports >&2
		return 1
	fi
	imports=$(x86_64-w64-mingw32-objdump -p "$dll" | awk '/DLL Name:/ { print $3 }' | sort | tr '\n' ' ')
	if [[ $imports != "KERNEL32.dll msvcrt.dll " ]]; then
		echo "FAIL: the DLL needs more than the system's DLLs: $imports" >&2
		return 1
	fi
	echo "the DLL exports daubwell_init alone and imports only $imports"
}

run_windows_tests() {
	# The Godot test host's own cases run Node.js on the host: the Linux
	# suite has them.
	ctest --test-dir "$WIN_DIR" --output-on-failure --parallel "$JOBS" -E '^GodotHost\.'
}

compare() {
	local work=$WIN_DIR/compare
	rm -rf "$work"
	local x86_render=$X86_DIR/tools/render/daubwell-render
	local win_render=$WIN_DIR/tools/render/daubwell-render.exe
	local x86_library=$X86_DIR/lib/libdaubwell.so
	local win_library=$WIN_DIR/lib/libdaubwell.dll
	local x86_gen=$X86_DIR/tools/scriptgen/daubwell-script-gen

	write_scripts "$work" "$x86_gen" Windows win "$WIN_DIR/tools/scriptgen/daubwell-script-gen.exe"

	local scripts=0 renders=0 bytes=0 calls=0 differing=0
	local script name path mode x86_out win_out x86_status win_status
	for script in "$work"/scripts/*.script; do
		name=$(basename "$script" .script)
		scripts=$((scripts + 1))
		for path in variant ptrcall; do
			mode=()
			[[ $path == ptrcall ]] && mode=(--ptrcall)
			x86_out=$work/$name.$path.x86_64
			win_out=$work/$name.$path.windows
			x86_status=0
			win_status=0
			"$x86_render" "$script" -o "$x86_out.rgba" --library "$x86_library" "${mode[@]}" >"$x86_out.txt" 2>&1 ||
				x86_status=$?
			win "$win_render" "$script" -o "$win_out.rgba" --library "$win_library" "${mode[@]}" >"$win_out.txt" 2>&1 ||
				win_status=$?
			sed -i 's/\r$//' "$win_out.txt"
			check_render "$name ($path)" Windows "$x86_out" "$x86_status" "$win_out" "$win_status" &&
				rm -f "$x86_out.rgba" "$win_out.rgba"
		done
	done
	echo "compared $renders renders of $scripts scripts ($calls calls, $bytes image bytes): $differing differ"
	[[ $differing == 0 ]]
}

start=$SECONDS
ensure_packages cmake ninja-build g++ libgtest-dev googletest libpng-dev pkg-config g++-mingw-w64-x86-64-posix wine64 wine
build_x86
build_windows
check_dll
run_windows_tests
compare
echo "Windows comparison passed in $((SECONDS - start)) s"
