#!/usr/bin/env bash
# Same bytes on Windows: cross-builds the tree for Windows x86-64 with
# MinGW-w64, checks that the DLL exports daubwell_init alone and needs no
# runtime DLL of the toolchain, runs its tests under Wine, holds the core's
# sine and powers to x86-64's on many arguments, then renders the example
# scripts and a generated set of hostile scripts with the x86-64 and the
# Windows daubwell-render (the DLL loaded by the stand-in engine with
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

# One Wine server for the whole run: by default it quits a few seconds after
# its last program, and a program starting as it quits loses its connection.
# wineboot then makes the prefix (the first time) and starts Wine's own
# services, which live as long as the server: started by a program of the
# build instead, they would hold its output pipe open, and CMake, listing a
# suite's tests, would wait on it until its timeout.
start_wine() {
	mkdir -p "$WINEPREFIX"
	wineserver --wait
	wineserver --persistent
	# Killed while its services run, it lists their handles on standard error.
	trap 'wineserver --kill 2>/dev/null' EXIT
	wineboot --init >/dev/null 2>&1
}

build_windows() {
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
		echo "FAIL: the DLL exports ${exports//$'\n'/ }" >&2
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
	# suite has them. Under load Wine now and then loses a program as it
	# starts (its test fails within a few hundredths of a second, with no
	# output, and passes when run again), so a failed test runs once more: a
	# failure of the code fails both times.
	ctest --test-dir "$WIN_DIR" --output-on-failure --parallel "$JOBS" --repeat until-pass:2 -E '^GodotHost\.'
}

compare_libm() {
	local probe=$WIN_DIR/libm-probe/probe.exe
	mkdir -p "$(dirname "$probe")"
	x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -ffp-contract=off -static -I src/raster \
		tools/libm-probe/libm_probe.cpp "$WIN_DIR/src/libdaubwell_raster_core.a" -o "$probe"
	compare_probe "$WIN_DIR/libm-probe" Windows wine "$probe"
}

compare() {
	local work=$WIN_DIR/compare
	rm -rf "$work"
	write_scripts "$work" "$X86_DIR/tools/scriptgen/daubwell-script-gen" Windows \
		wine "$WIN_DIR/tools/scriptgen/daubwell-script-gen.exe"

	local scripts=0 renders=0 bytes=0 calls=0 differing=0
	local script path out
	for script in "$work"/scripts/*.script; do
		scripts=$((scripts + 1))
		for path in variant ptrcall; do
			out=$work/$(basename "$script" .script).$path
			render_pair "$script" "$path" "$out" Windows \
				wine "$WIN_DIR/tools/render/daubwell-render.exe" --library "$WIN_DIR/lib/libdaubwell.dll" &&
				rm -f "$out.x86_64.rgba" "$out.Windows.rgba"
		done
	done
	echo "compared $renders renders of $scripts scripts ($calls calls, $bytes image bytes): $differing differ"
	[[ $differing == 0 ]]
}

start=$SECONDS
ensure_packages cmake ninja-build g++ libgtest-dev googletest libpng-dev pkg-config g++-mingw-w64-x86-64-posix wine64 wine
build_x86
start_wine
build_windows
check_dll
run_windows_tests
compare_libm
compare
echo "Windows comparison passed in $((SECONDS - start)) s"
