#!/usr/bin/env bash
# The checks beyond the test suite, each in build folders of its own:
#   1. the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#   2. the blend-call fuzzer for a bounded time (any finding fails),
#   3. daubwell-render under valgrind memcheck, no error and no leak,
#   4. bit-identical output at -O0, at -O3 -march=native and with the pixel-by-pixel walk,
#   5. the large seeds' noise sine held to noise_sin on 10^8 arguments in every build the processor runs.
#   tools/trust-checks.sh RELEASE_BUILD_DIR
# DAUBWELL_FUZZ_SECONDS sets the fuzzing time (default 180).
set -euo pipefail
cd "$(dirname "$0")/.."

release_build=${1:?usage: tools/trust-checks.sh RELEASE_BUILD_DIR}
fuzz_seconds=${DAUBWELL_FUZZ_SECONDS:-180}
jobs=$(nproc)

stage_started=$SECONDS
stage() {
	echo "== $* (after $((SECONDS - stage_started)) s)"
}

stage "test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAUBWELL_SANITIZE=ON >/dev/null
cmake --build build-asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

stage "fuzzing blend_spans for $fuzz_seconds s"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DDAUBWELL_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target blend_calls_fuzzer
# New inputs go to a scratch corpus; the committed seeds are only read.
mkdir -p build-fuzz/corpus build-fuzz/findings
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	build-fuzz/tests/fuzz/blend_calls_fuzzer -max_total_time="$fuzz_seconds" -max_len=4096 -timeout=10 \
	-rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
	build-fuzz/corpus tests/fuzz/corpus

stage "daubwell-render under valgrind memcheck, both call paths"
# The release build: valgrind may not know every instruction of -march=native.
for path_option in "" --ptrcall; do
	valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
		--show-leak-kinds=definite,indirect "$release_build/tools/render/daubwell-render" examples/overlap.script \
		-o "$release_build/overlap-valgrind.rgba" $path_option >/dev/null
done

stage "bit-identical builds"
tools/identical-builds.sh

stage "the large seeds' noise sine on 10^8 arguments"
cmake --build "$release_build" --target daubwell-noise-sine-check
"$release_build/tests/raster/daubwell-noise-sine-check" 100000000

stage "all checks passed"
