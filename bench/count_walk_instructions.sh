#!/usr/bin/env bash
# Instructions per dab-area pixel of the pixel core (bench/walk_instructions.cpp)
# for warm maps and for a new seed every call (small ones, from 100,000 and
# from 2^63 - 1 down), at radius 4, 16 and 32, and per pixel of the long
# all-kept run (the walk at its best), as a markdown table. Callgrind's counts
# do not depend on the machine's load. DAUBWELL_WALK=pixel|portable|avx2
# counts that build (valgrind runs no AVX-512, so AVX2 by default).
#
#   bench/count_walk_instructions.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: bench/count_walk_instructions.sh BUILD_DIR}
driver=$build/bench/daubwell-walk-instructions
[[ -x $driver ]] || {
	echo "no $driver: build the daubwell-walk-instructions target (it needs valgrind's headers)" >&2
	exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions per dab-area pixel and the canvas's checksum of one run.
count() {
	local output collected
	output=$(valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/out" "$driver" "$1" "$2" 2>"$work/log") || {
		cat "$work/log" >&2
		exit 1
	}
	collected=$(awk '/Collected/ { print $NF }' "$work/log")
	awk -v collected="$collected" '{ printf "%.1f %s\n", collected / $2, $4 }' <<<"$output"
}

echo "| | radius 4 | radius 16 | radius 32 | long run |"
echo "|---|---:|---:|---:|---:|"
declare -A names=([warm]="warm" [seed]="new seed" [large-seed]="new seed ≥ 100,000" [top-seed]="new seed near 2^63")
for mode in warm seed large-seed top-seed; do
	row="| ${names[$mode]} |"
	sums=""
	for radius in 4 16 32 long; do
		read -r per_pixel checksum < <(count "$radius" "$mode")
		row+=" $per_pixel |"
		sums+=" $checksum"
	done
	echo "$row"
	echo "checksums ($mode):$sums" >&2
done
