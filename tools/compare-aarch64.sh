#!/usr/bin/env bash
# Same bytes on aarch64: cross-builds the tree for aarch64, runs its tests under
# qemu-user, checks that the pixel core's aarch64 code has no fused
# multiply-add, then renders the example scripts and a generated set of
# hostile scripts with the x86-64 and the aarch64 daubwell-render and fails on
# any difference in image bytes, call answers or exit status.
#
#   tools/compare-aarch64.sh            (or ./run aarch64)
#
# Environment:
#   DAUBWELL_X86_BUILD_DIR      x86-64 build to compare against (default build-x86-ref;
#                               an existing Release build such as build/ is reused)
#   DAUBWELL_AARCH64_BUILD_DIR  aarch64 build (default build-aarch64)
#   DAUBWELL_COMPARE_SEEDS      how many generator seeds (default 160)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

X86_DIR=$(realpath -m "${DAUBWELL_X86_BUILD_DIR:-build-x86-ref}")
ARM_DIR=$(realpath -m "${DAUBWELL_AARCH64_BUILD_DIR:-build-aarch64}")
SEED_COUNT=${DAUBWELL_COMPARE_SEEDS:-160}
JOBS=$(nproc)
SYSROOT=/usr/aarch64-linux-gnu
# shellcheck source=tools/platform-compare.sh
source tools/platform-compare.sh

# Debian has no cross packages of GoogleTest, libpng or zlib. Their arm64
# packages are fetched with apt into a private list and cache folder and
# unpacked into a folder of their own, which leaves the machine's package
# state (and its architectures) as they were.
lay_arm64_libraries() {
	local deps=$ARM_DIR/arm64-deps
	local root=$deps/root
	local packages=(libgtest-dev libgmock-dev libpng-dev libpng16-16 zlib1g zlib1g-dev)
	[[ -f $root/.complete && $(cat "$root/.complete") == "${packages[*]}" ]] && return 0
	rm -rf "$deps"
	mkdir -p "$deps/lists/partial" "$deps/cache/archives/partial" "$deps/debs" "$root"
	local apt_options=(-qq -o "Dir::State::Lists=$deps/lists" -o "Dir::Cache=$deps/cache"
		-o APT::Architectures::=arm64 -o APT::Architecture=arm64 -o APT::Sandbox::User=root)
	apt-get "${apt_options[@]}" update
	(cd "$deps/debs" && apt-get "${apt_options[@]}" download "${packages[@]}")
	for deb in "$deps"/debs/*.deb; do
		dpkg-deb -x "$deb" "$root"
	done
	# Absolute links (libz.so) would point into the host's own folders.
	local link
	while IFS= read -r -d '' link; do
		ln -sfn "$root$(readlink "$link")" "$link"
	done < <(find "$root" -type l -lname '/*' -print0)
	echo "${packages[*]}" >"$root/.complete"
}

build_aarch64() {
	cmake -S . -B "$ARM_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" \
		-DDAUBWELL_AARCH64_EXTRA_ROOT="$ARM_DIR/arm64-deps/root" >/dev/null
	cmake --build "$ARM_DIR" --parallel "$JOBS"
}

# fmadd, fmsub, fnmadd, fnmsub (scalar) and fmla, fmls (vector): any of them in
# the core would round a product and a sum once instead of twice.
FUSED_PATTERN='\bf(n?m(add|sub)|ml[as])\b'

fused_instructions() {
	aarch64-linux-gnu-objdump -d --no-show-raw-insn "$@" | grep -cE "$FUSED_PATTERN" || true
}

check_no_fusion() {
	local core objects=()
	core=$(find "$ARM_DIR/src" -name 'libdaubwell_raster_core.a')
	objects=("$core" "$ARM_DIR/lib/libdaubwell.so")
	local found
	found=$(fused_instructions "${objects[@]}")
	if [[ $found != 0 ]]; then
		echo "FAIL: $found fused multiply-add instructions in the aarch64 core:" >&2
		aarch64-linux-gnu-objdump -d --no-show-raw-insn "${objects[@]}" | grep -E "$FUSED_PATTERN" | head >&2
		return 1
	fi
	# The check has teeth only if the same source, compiled the way GCC does
	# by default, does fuse.
	local source probe_found=0
	for source in src/raster/span_coverage.cpp src/raster/span_batches.cpp; do
		local probe=$ARM_DIR/fusion-probe-$(basename "$source" .cpp).o
		aarch64-linux-gnu-g++ -std=c++17 -O2 -ffp-contract=fast -I src/raster -c "$source" -o "$probe"
		probe_found=$((probe_found + $(fused_instructions "$probe")))
	done
	if [[ $probe_found == 0 ]]; then
		echo "FAIL: the fusion check finds nothing even in a build that fuses" >&2
		return 1
	fi
	echo "no fused multiply-add in the aarch64 core (a -ffp-contract=fast build of it has $probe_found)"
}

run_aarch64_tests() {
	# daubwell_render_test starts daubwell-render as a child process, which
	# needs binfmt_misc to find qemu; the comparison below covers the tool.
	ctest --test-dir "$ARM_DIR" --output-on-failure --parallel "$JOBS" \
		-E '^RenderTest\.'
}

# Runs an aarch64 program; the unpacked libraries (libpng and its zlib) are on
# the guest's library path only.
arm() {
	local libraries=$ARM_DIR/arm64-deps/root
	qemu-aarch64 -L "$SYSROOT" -E "LD_LIBRARY_PATH=$libraries/usr/lib/aarch64-linux-gnu:$libraries/lib/aarch64-linux-gnu" "$@"
}

# glibc on x86-64 picks its math functions at run time: FMA variants on CPUs
# that have FMA and AVX2, plain ones elsewhere. This runs a program as on such
# an older CPU; the core takes none of them, so nothing may change.
x86_without_fma() {
	GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4 "$@"
}

# The core's sine and powers against x86-64's (compare_probe), and the x86-64
# probe run as on a CPU without FMA, which must change nothing either.
compare_libm() {
	local work=$ARM_DIR/libm-probe
	mkdir -p "$work"
	aarch64-linux-gnu-g++ -std=c++17 -O2 -ffp-contract=off -I src/raster tools/libm-probe/libm_probe.cpp \
		"$ARM_DIR/src/libdaubwell_raster_core.a" -o "$work/probe.aarch64"
	compare_probe "$work" aarch64 arm "$work/probe.aarch64"
	x86_without_fma "$work/probe.x86_64" "$work/plain.doubles" "$work/plain.floats"
	echo "  (x86-64 without FMA, for comparison: $(differing_values "$work/x86_64.doubles" "$work/plain.doubles" 8)" \
		"of them differ, $(differing_values "$work/x86_64.floats" "$work/plain.floats" 4) map or table entries)"
}

compare() {
	local work=$ARM_DIR/compare
	rm -rf "$work"
	local x86_render=$X86_DIR/tools/render/daubwell-render
	local x86_library=$X86_DIR/lib/libdaubwell.so

	write_scripts "$work" "$X86_DIR/tools/scriptgen/daubwell-script-gen" aarch64 \
		arm "$ARM_DIR/tools/scriptgen/daubwell-script-gen"

	local scripts=0 renders=0 bytes=0 calls=0 differing=0 plain_differing=0
	local script path out
	for script in "$work"/scripts/*.script; do
		scripts=$((scripts + 1))
		for path in variant ptrcall; do
			out=$work/$(basename "$script" .script).$path
			if render_pair "$script" "$path" "$out" aarch64 \
				arm "$ARM_DIR/tools/render/daubwell-render" --library "$ARM_DIR/lib/libdaubwell.so"; then
				if [[ $path == variant ]]; then
					x86_without_fma "$x86_render" "$script" -o "$out.aarch64.rgba" --library "$x86_library" >/dev/null 2>&1 &&
						cmp -s "$out.x86_64.rgba" "$out.aarch64.rgba" || plain_differing=$((plain_differing + 1))
				fi
				rm -f "$out.x86_64.rgba" "$out.aarch64.rgba"
			fi
		done
	done
	echo "compared $renders renders of $scripts scripts ($calls calls, $bytes image bytes): $differing differ"
	echo "  (x86-64 without FMA, for comparison: $plain_differing of $scripts renders differ)"
	[[ $differing == 0 ]]
}

start=$SECONDS
ensure_packages cmake ninja-build g++ libgtest-dev libpng-dev pkg-config g++-aarch64-linux-gnu qemu-user
lay_arm64_libraries
build_x86
build_aarch64
check_no_fusion
run_aarch64_tests
compare_libm
compare
echo "aarch64 comparison passed in $((SECONDS - start)) s"
