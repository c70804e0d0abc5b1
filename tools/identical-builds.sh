#!/usr/bin/env bash
# Builds the library and daubwell-render at -O0, at -O3 -march=native and with
# the pixel-by-pixel walk that compilers without GCC's vector extensions take
# (forced by DAUBWELL_PIXEL_WALK), in build folders of their own, renders the
# example scripts and generated ones (hostile span fields, paint and erase,
# many seeds and shapes) with each, on both call paths, and fails on any byte
# that differs from the -O0 build's.
#   tools/identical-builds.sh [GENERATED_SCRIPTS]   (default 24)
set -euo pipefail
cd "$(dirname "$0")/.."

generated_count=${1:-24}
root=${DAUBWELL_IDENTICAL_DIR:-build-identical}
builds=(O0 O3 pixel-walk)
declare -A flags=([O0]="-O0" [O3]="-O3 -march=native" [pixel-walk]="-O2")
declare -A options=([O0]="-DDAUBWELL_PIXEL_WALK=OFF" [O3]="-DDAUBWELL_PIXEL_WALK=OFF" [pixel-walk]="-DDAUBWELL_PIXEL_WALK=ON")

for build in "${builds[@]}"; do
	# The build type stays Release for its defines; its optimisation flags
	# are replaced by the ones under test.
	cmake -S . -B "$root/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_CXX_FLAGS_RELEASE= -DCMAKE_CXX_FLAGS="${flags[$build]}" "${options[$build]}" >/dev/null
	cmake --build "$root/$build" --parallel "$(nproc)" --target daubwell daubwell-render daubwell-script-gen
done

scripts=("$root/scripts")
rm -rf "$scripts"
mkdir -p "$scripts"
cp examples/*.script "$scripts/"
for ((seed = 1; seed <= generated_count; ++seed)); do
	# Longer scripts now and then, so that caches live across many calls.
	calls=$((seed % 4 == 0 ? 60 : 24))
	for build in O0 O3; do
		"$root/$build/tools/scriptgen/daubwell-script-gen" "$seed" "$calls" >"$scripts/generated-$seed.$build"
	done
	cmp -s "$scripts/generated-$seed.O0" "$scripts/generated-$seed.O3" ||
		{ echo "daubwell-script-gen $seed $calls writes another script at -O3" >&2; exit 1; }
	mv "$scripts/generated-$seed.O0" "$scripts/generated-$seed.script"
	rm "$scripts/generated-$seed.O3"
done

differences=0
renders=0
for script in "$scripts"/*.script; do
	for path in variant ptrcall; do
		path_option=()
		[[ $path == ptrcall ]] && path_option=(--ptrcall)
		for build in "${builds[@]}"; do
			# Its timing report goes to standard error; shown only when it fails.
			if ! "$root/$build/tools/render/daubwell-render" "$script" -o "$script.$path.$build.rgba" \
				"${path_option[@]}" >"$script.$path.$build.answers" 2>"$script.$path.$build.log"; then
				cat "$script.$path.$build.log" >&2
				exit 1
			fi
		done
		for build in "${builds[@]:1}"; do
			for kind in rgba answers; do
				if ! cmp -s "$script.$path.O0.$kind" "$script.$path.$build.$kind"; then
					echo "differs between the O0 and the $build build: $script ($path path, $kind)" >&2
					differences=$((differences + 1))
				fi
			done
			renders=$((renders + 1))
		done
	done
done

if ((differences > 0)); then
	echo "identical builds: $differences of $((renders * 2)) outputs differ" >&2
	exit 1
fi
echo "identical builds: $renders render pairs, every byte the same at -O0, at -O3 -march=native and with the pixel walk"
