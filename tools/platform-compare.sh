# What the platform comparisons share (compare-aarch64.sh, compare-wasm.sh,
# compare-windows.sh): sourced, not run. The caller sets X86_DIR, JOBS and SEED_COUNT.

ensure_packages() {
	local missing=()
	for package in "$@"; do
		dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
	done
	((${#missing[@]} == 0)) && return 0
	echo "installing: ${missing[*]}"
	local sudo=()
	[[ $(id -u) -ne 0 ]] && sudo=(sudo)
	"${sudo[@]}" apt-get update -qq
	DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# The x86-64 reference (X86_DIR): the library, the render tool and the
# script generator.
build_x86() {
	cmake -S . -B "$X86_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build "$X86_DIR" --parallel "$JOBS" --target daubwell daubwell-render daubwell-script-gen
}

# The calls' answers from a render's output; daubwell-render's summary line
# carries timings.
answers() {
	grep '^call ' "$1" || true
}

# Values differing between two probe outputs of SIZE-byte values.
differing_values() {
	cmp -l "$1" "$2" | awk -v size="$3" '{ seen[int(($1 - 1) / size)] = 1 } END { print length(seen) }' || true
}

# Runs the command after the first argument with its standard output into
# OUTPUT, and once more if it wrote nothing at all: Wine now and then loses a
# program as it starts on a loaded machine, and every program run here
# prints something when it runs. A program that fails as it runs fails both
# times.
#
#   run_into OUTPUT COMMAND...
run_into() {
	local output=$1
	shift
	local status=0
	"$@" >"$output" || status=$?
	if [[ ! -s $output ]]; then
		echo "note: '$*' wrote nothing (status $status); running it once more" >&2
		status=0
		"$@" >"$output" || status=$?
	fi
	return "$status"
}

# The command with its standard error into its standard output.
with_stderr() {
	"$@" 2>&1
}

# Writes the example scripts and the generated ones into WORK/scripts, the
# latter by the x86-64 generator X86_GEN. The ends of the generator's seed
# range, then a run of ordinary seeds; each script mixes paint and erase calls
# on several canvas shapes with call seeds across the whole 64-bit range. The
# other platform's generator (the command after the first three arguments)
# must write the same scripts: they must not depend on the generator's
# machine.
#
#   write_scripts WORK X86_GEN PLATFORM OTHER_GEN_COMMAND...
write_scripts() {
	local work=$1 x86_gen=$2 platform=$3
	shift 3
	mkdir -p "$work/scripts"
	cp examples/*.script "$work/scripts/"
	local seeds=(0 1 9223372036854775807 9223372036854775808 18446744073709551615)
	local seed
	for ((seed = 2; ${#seeds[@]} < SEED_COUNT; ++seed)); do
		seeds+=("$seed")
	done
	for seed in "${seeds[@]}"; do
		"$x86_gen" "$seed" 36 >"$work/scripts/gen-$seed.script"
		# The other platform's script is kept beside the reference, so that a
		# failure shows where the two part.
		local other_script=$work/scripts/gen-$seed.$platform
		if ! run_into "$other_script" "$@" "$seed" 36 || ! cmp -s "$other_script" "$work/scripts/gen-$seed.script"; then
			echo "FAIL: daubwell-script-gen $seed writes another script on $platform:" \
				"$(cmp "$other_script" "$work/scripts/gen-$seed.script" 2>&1 | head -n 1)" >&2
			return 1
		fi
		rm -f "$other_script"
	done
}

# Holds one render on the other platform against the x86-64 one: OUT.rgba
# (the image), OUT.txt (what the render printed) and the exit status of each.
# Counts into renders, bytes, calls and differing; answers 0 when they match.
#
#   check_render LABEL PLATFORM X86_OUT X86_STATUS OTHER_OUT OTHER_STATUS
check_render() {
	local label=$1 platform=$2 x86_out=$3 x86_status=$4 other_out=$5 other_status=$6
	renders=$((renders + 1))
	if [[ $x86_status != 0 || ! -s $x86_out.rgba ]]; then
		echo "FAIL: the x86-64 render of $label failed with status $x86_status" >&2
		differing=$((differing + 1))
		return 1
	fi
	if [[ $other_status != "$x86_status" ]] || ! cmp -s <(answers "$x86_out.txt") <(answers "$other_out.txt") ||
		! cmp -s "$x86_out.rgba" "$other_out.rgba"; then
		echo "FAIL: $label differs between x86-64 and $platform:" >&2
		cmp "$x86_out.rgba" "$other_out.rgba" >&2 || true
		diff <(answers "$x86_out.txt") <(answers "$other_out.txt") >&2 || true
		[[ $other_status == 0 ]] || cat "$other_out.txt" >&2
		differing=$((differing + 1))
		return 1
	fi
	bytes=$((bytes + $(stat -c %s "$x86_out.rgba")))
	calls=$((calls + $(grep -c '^call ' "$x86_out.txt" || true)))
}

# Renders SCRIPT through one call path (variant or ptrcall) with the x86-64
# daubwell-render and library into OUT.x86_64.rgba and .txt, and with the
# other platform's (the command after the first four arguments, which names
# its tool and library) into OUT.PLATFORM.rgba and .txt, then holds the two to
# each other with check_render, whose answer it gives. Windows programs end
# their lines with CR LF; the answers are compared without the CR.
#
#   render_pair SCRIPT PATH OUT PLATFORM OTHER_RENDER_COMMAND...
render_pair() {
	local script=$1 path=$2 out=$3 platform=$4
	shift 4
	local mode=()
	[[ $path == ptrcall ]] && mode=(--ptrcall)
	local x86_status=0 other_status=0
	"$X86_DIR/tools/render/daubwell-render" "$script" -o "$out.x86_64.rgba" --library "$X86_DIR/lib/libdaubwell.so" \
		"${mode[@]}" >"$out.x86_64.txt" 2>&1 || x86_status=$?
	run_into "$out.$platform.txt" with_stderr "$@" "$script" -o "$out.$platform.rgba" "${mode[@]}" || other_status=$?
	sed -i 's/\r$//' "$out.$platform.txt"
	check_render "$(basename "$script" .script) ($path)" "$platform" "$out.x86_64" "$x86_status" \
		"$out.$platform" "$other_status"
}

# The noise sine and the falloff powers as the core computes them
# (tools/libm-probe), on far more arguments than the renders reach: the
# x86-64 probe against the other platform's (the command after the first two
# arguments, given the two files to write), to the bit, before narrowing and
# in the entries kept.
#
#   compare_probe WORK PLATFORM OTHER_PROBE_COMMAND...
compare_probe() {
	local work=$1 platform=$2
	shift 2
	mkdir -p "$work"
	g++ -std=c++17 -O2 -ffp-contract=off -I src/raster tools/libm-probe/libm_probe.cpp \
		"$X86_DIR/src/libdaubwell_raster_core.a" -o "$work/probe.x86_64"
	"$work/probe.x86_64" "$work/x86_64.doubles" "$work/x86_64.floats"
	"$@" "$work/$platform.doubles" "$work/$platform.floats"
	local count=$(($(stat -c %s "$work/x86_64.doubles") / 8))
	if ! cmp -s "$work/x86_64.doubles" "$work/$platform.doubles" || ! cmp -s "$work/x86_64.floats" "$work/$platform.floats"; then
		echo "FAIL: the noise sine or the falloff powers differ between x86-64 and $platform in" \
			"$(differing_values "$work/x86_64.doubles" "$work/$platform.doubles" 8) of $count values," \
			"$(differing_values "$work/x86_64.floats" "$work/$platform.floats" 4) map or table entries" >&2
		return 1
	fi
	echo "noise sine and falloff powers: $count values identical on x86-64 and $platform"
}
