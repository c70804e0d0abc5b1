#!/usr/bin/env bash
# The checks beyond the test suite, each in build folders of its own:
#   1. the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#   2. the blend-call fuzzer for a bounded time, split between the walk builds
#      the processor runs (any finding fails),
#   3. under valgrind memcheck, no error and no leak: daubwell-render on an
#      example and on odd widths, and the fuzzer's checks over its corpus,
#   4. bit-identical output at -O0, at -O3 -march=native and with the pixel-by-pixel walk,
#   5. the large seeds' noise sine held to noise_sin on 10^8 arguments in every build the processor runs.
#   tools/trust-checks.sh RELEASE_BUILD_DIR
# DAUBWELL_FUZZ_SECONDS sets the fuzzing time of all builds together (default 180);
# DAUBWELL_VALGRIND_INPUTS the most corpus inputs valgrind replays per walk build
# (default 400, a sample of the corpus spread over it).
set -euo pipefail
cd "$(dirname "$0")/.."

release_build=${1:?usage: tools/trust-checks.sh RELEASE_BUILD_DIR}
fuzz_seconds=${DAUBWELL_FUZZ_SECONDS:-180}
valgrind_inputs=${DAUBWELL_VALGRIND_INPUTS:-400}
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

fuzzer=build-fuzz/tests/fuzz/blend_calls_fuzzer
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DDAUBWELL_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$jobs" --target blend_calls_fuzzer
# The batched walk builds this processor runs (DAUBWELL_WALK, as the bench
# tools choose them); the fuzzer refuses a build it cannot run before any
# input. The pixel walk is every input's replay already.
walk_builds=()
for build in portable avx2 avx512; do
	DAUBWELL_WALK=$build "$fuzzer" -runs=0 >/dev/null 2>&1 && walk_builds+=("$build")
done
build_seconds=$((fuzz_seconds / ${#walk_builds[@]}))
stage "fuzzing blend_spans for $fuzz_seconds s: $build_seconds s each in ${walk_builds[*]}"
# New inputs go to a scratch corpus, shared by the builds; the committed
# seeds are only read.
mkdir -p build-fuzz/corpus build-fuzz/findings
for build in "${walk_builds[@]}"; do
	DAUBWELL_WALK=$build ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		"$fuzzer" -max_total_time="$build_seconds" -max_len=4096 -timeout=10 \
		-rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
		build-fuzz/corpus tests/fuzz/corpus 2>build-fuzz/$build.log || {
		tail -n 60 build-fuzz/$build.log >&2
		exit 1
	}
	echo "fuzzed the $build walk: $(awk '/number_of_executed_units/ { print $2 }' build-fuzz/$build.log) runs in $build_seconds s," \
		"$(awk '/INITED|DONE/ { cov = $4 } END { print cov }' build-fuzz/$build.log) edges"
done

stage "under valgrind memcheck: daubwell-render, odd widths, the fuzzer's corpus"
# The release build: valgrind may not know every instruction of -march=native,
# and it shows no AVX-512, so the walk is AVX2's where the processor has it.
memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
	--show-leak-kinds=definite,indirect)
for path_option in "" --ptrcall; do
	"${memcheck[@]}" "$release_build/tools/render/daubwell-render" examples/overlap.script \
		-o "$release_build/overlap-valgrind.rgba" $path_option >/dev/null
done
# Widths whose last lane groups and sine steps reach past a row, on canvases
# a few rows high, so that records end at the image's very end.
odd_widths=$release_build/odd-widths
mkdir -p "$odd_widths"
for width in 33 95 97; do
	for height in 1 2 3; do
		"$release_build/tools/scriptgen/daubwell-script-gen" "$width" 24 "$width" "$height" \
			>"$odd_widths/$width-$height.script"
		"${memcheck[@]}" "$release_build/tools/render/daubwell-render" "$odd_widths/$width-$height.script" \
			-o "$odd_widths/$width-$height.rgba" >/dev/null
	done
done
# The seeds and, spread over it, up to $valgrind_inputs inputs of the scratch
# corpus, in each batched walk build valgrind runs (the replay refuses one it
# cannot run before any input).
replay=$release_build/tests/fuzz/blend_calls_replay
mapfile -t scratch < <(find build-fuzz/corpus -type f | sort)
step=$(((${#scratch[@]} + valgrind_inputs - 1) / valgrind_inputs))
sample=()
for ((i = 0; i < ${#scratch[@]}; i += step)); do
	sample+=("${scratch[i]}")
done
for build in portable avx2; do
	DAUBWELL_WALK=$build valgrind --quiet "$replay" >/dev/null 2>&1 || continue
	echo "valgrind over ${#sample[@]} of ${#scratch[@]} corpus inputs and the seeds, the $build walk"
	DAUBWELL_WALK=$build "${memcheck[@]}" "$replay" tests/fuzz/corpus/* "${sample[@]}"
done

stage "bit-identical builds"
tools/identical-builds.sh

stage "the large seeds' noise sine on 10^8 arguments"
cmake --build "$release_build" --target daubwell-noise-sine-check
"$release_build/tests/raster/daubwell-noise-sine-check" 100000000

stage "all checks passed"
