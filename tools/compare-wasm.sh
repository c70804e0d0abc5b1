#!/usr/bin/env bash
# Same bytes on the web: builds the pixel core and daubwell-core-render (the
# core replaying call scripts with a raster's caches, no engine) for wasm32
# with emscripten, checks that the core's wasm code has no fused
# multiply-add and takes none of the C library's math, then renders the
# example scripts, tests/web's (calls whose answers the host gives for the
# blend frame) and a generated set of hostile scripts with the x86-64
# daubwell-render and with the wasm host under Node.js and fails on any
# difference in image bytes, call answers or exit status.
#
#   tools/compare-wasm.sh            (or ./run wasm)
#
# Environment:
#   DAUBWELL_X86_BUILD_DIR   x86-64 build to compare against (default build-x86-ref;
#                            an existing Release build such as build/ is reused)
#   DAUBWELL_WASM_BUILD_DIR  wasm32 build (default build-wasm)
#   DAUBWELL_COMPARE_SEEDS   how many generator seeds (default 160)
set -euo pipefail
cd "$(dirname "$0")/.."

X86_DIR=$(realpath -m "${DAUBWELL_X86_BUILD_DIR:-build-x86-ref}")
WASM_DIR=$(realpath -m "${DAUBWELL_WASM_BUILD_DIR:-build-wasm}")
SEED_COUNT=${DAUBWELL_COMPARE_SEEDS:-160}
JOBS=$(nproc)
# shellcheck source=tools/platform-compare.sh
source tools/platform-compare.sh

build_wasm() {
	emcmake cmake -S . -B "$WASM_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build "$WASM_DIR" --parallel "$JOBS"
}

# Scalar wasm has no fused multiply-add; only the relaxed-simd extension
# (never enabled here) brings one: f32x4 and f64x2 fma and fms (relaxed_madd
# and relaxed_nmadd in later names). A call of the C library's fma would fuse
# as well.
FUSED_PATTERN='\bf(32|64)x[24]\.(relaxed_)?(fma|fms|n?madd)\b'

fused_instructions() {
	llvm-objdump-14 -d "$@" | grep -cE "$FUSED_PATTERN" || true
}

check_no_fusion() {
	local objects=("$WASM_DIR/src/libdaubwell_raster_core.a" "$WASM_DIR/tools/render/daubwell-core-render.wasm")
	local found
	found=$(fused_instructions "${objects[@]}")
	if [[ $found != 0 ]] || llvm-nm-14 -u "${objects[0]}" | grep -qE '\bfmaf?$'; then
		echo "FAIL: fused multiply-adds in the wasm core:" >&2
		llvm-objdump-14 -d "${objects[@]}" | grep -E "$FUSED_PATTERN" | head >&2
		return 1
	fi
	# The check has teeth only if it sees a fused instruction where there is one.
	local probe=$WASM_DIR/fusion-probe
	printf '%s\n' 'typedef double lanes __attribute__((vector_size(16)));' \
		'lanes fused(lanes a, lanes b, lanes c) { return __builtin_wasm_fma_f64x2(a, b, c); }' >"$probe.c"
	emcc -O2 -msimd128 -mrelaxed-simd -c "$probe.c" -o "$probe.o"
	if [[ $(fused_instructions "$probe.o") == 0 ]]; then
		echo "FAIL: the fusion check finds nothing even in a relaxed-simd build that fuses" >&2
		return 1
	fi
	echo "no fused multiply-add in the wasm core (no relaxed-simd, no call of fma)"
}

# The core's math is its own: no sin, cos, pow, exp, log or fmod of emscripten's C library.
check_math_symbols() {
	cmake -DNM=llvm-nm-14 -DFILES="$WASM_DIR/src/libdaubwell_raster_core.a" -P tests/raster/math_symbols.cmake
}

# The noise sine and the falloff powers as the core computes them
# (tools/libm-probe), on far more arguments than the renders reach: x86-64 and
# wasm32 must agree to the bit, before narrowing and in the entries kept.
compare_libm() {
	compare_probe "$WASM_DIR/libm-probe" wasm32 node "$WASM_DIR/libm-probe.js"
}

# The caches under a capped module memory answer false, as natively under an
# address-space limit, instead of aborting the module.
check_caches_without_memory() {
	node "$WASM_DIR/caches-without-memory.js"
}

compare() {
	local work=$WASM_DIR/compare
	rm -rf "$work"
	local x86_render=$X86_DIR/tools/render/daubwell-render
	local x86_library=$X86_DIR/lib/libdaubwell.so
	local wasm_render=$WASM_DIR/tools/render/daubwell-core-render.js

	write_scripts "$work" "$X86_DIR/tools/scriptgen/daubwell-script-gen" wasm32 \
		node "$WASM_DIR/tools/scriptgen/daubwell-script-gen.js"
	cp tests/web/*.script "$work/scripts/"

	local scripts=0 renders=0 bytes=0 calls=0 differing=0
	local script name x86_out wasm_out x86_status wasm_status
	for script in "$work"/scripts/*.script; do
		name=$(basename "$script" .script)
		scripts=$((scripts + 1))
		x86_out=$work/$name.x86_64
		wasm_out=$work/$name.wasm32
		x86_status=0
		wasm_status=0
		"$x86_render" "$script" -o "$x86_out.rgba" --library "$x86_library" >"$x86_out.txt" 2>&1 || x86_status=$?
		node "$wasm_render" "$script" "$wasm_out.rgba" >"$wasm_out.txt" 2>&1 || wasm_status=$?
		check_render "$name" wasm32 "$x86_out" "$x86_status" "$wasm_out" "$wasm_status" &&
			rm -f "$x86_out.rgba" "$wasm_out.rgba"
	done
	echo "compared $renders renders of $scripts scripts ($calls calls, $bytes image bytes): $differing differ"
	[[ $differing == 0 ]]
}

start=$SECONDS
ensure_packages cmake ninja-build g++ libgtest-dev libpng-dev pkg-config emscripten
build_x86
build_wasm
check_no_fusion
check_math_symbols
check_caches_without_memory
compare_libm
compare
echo "wasm32 comparison passed in $((SECONDS - start)) s ($(emcc --version | head -1 | grep -oE '[0-9]+\.[0-9]+\.[0-9]+'), node $(node --version))"
