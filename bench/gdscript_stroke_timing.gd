extends RefCounted
## Times the addon's DaubwellStroke in the Godot engine (its web build under Node.js): one pointer move of about
## 20 px on a 2048 x 1536 canvas, add_point and spans_in of its region, the median of 41 moves along a gently
## curving path (the best of three such strokes, as other work on the machine only ever slows a run down), in a new
## stroke, and after one earlier point and after 100,000 with a jump from them to the moves; path strokes and
## stamped dabs a quarter of the radius apart. The twin of bench/stroke_move_timing.cpp, the same moves in C++.
## From the repository root:
##
##   node tools/godot/run_scripts.mjs --timeout 900 --include addon bench/gdscript_stroke_timing.gd
##
## It prints the tables and returns 0. A last table has the pressure waver between 0.6 and 1 along the moves, as a
## pen's does: a segment whose radius changes is cut into pieces of constant radius.

const WIDTH := 2048
const HEIGHT := 1536
const MOVES := 41
const LONG_STROKE := 100000
const WARM_UP_MSEC := 10000


static func run() -> int:
	# Warm up first, for some seconds: the wasm engine compiles its hot code better only after a while (the first
	# moves take several times as long).
	var warm_up_end := Time.get_ticks_msec() + WARM_UP_MSEC
	while Time.get_ticks_msec() < warm_up_end:
		_median_move(64.0, 0.0, 1, false, PackedInt64Array([0]))
		_median_move(32.0, 0.25, 1, false, PackedInt64Array([0]))
	for spacing: float in [0.0, 0.25]:
		print(
			"%s, one move of about 20 px on %d x %d (best of 3 strokes' median of %d moves, ms)"
			% ["stamped dabs at 0.25" if spacing > 0.0 else "path stroke", WIDTH, HEIGHT, MOVES]
		)
		print("radius | new stroke | records a move | after 1 point and a jump | after %d and a jump" % LONG_STROKE)
		for radius: float in [8.0, 16.0, 32.0, 64.0, 128.0]:
			var records := PackedInt64Array([0])
			var new_stroke := _best_move(radius, spacing, 0, false, records)
			var short := _best_move(radius, spacing, 1, false, PackedInt64Array([0]))
			var long := _best_move(radius, spacing, LONG_STROKE, false, PackedInt64Array([0]))
			print("%6d | %7.3f ms | %14d | %21.3f ms | %21.3f ms" % [int(radius), new_stroke, records[0], short, long])
	print("path stroke, the pressure wavering (best of 3 strokes' median of %d moves, ms)" % MOVES)
	print("radius | new stroke | records a move")
	for radius: float in [8.0, 16.0, 32.0, 64.0, 128.0]:
		var records := PackedInt64Array([0])
		var wavering := _best_move(radius, 0.0, 0, true, records)
		print("%6d | %7.3f ms | %d" % [int(radius), wavering, records[0]])
	return 0


# The best of three strokes' median move times.
static func _best_move(
	radius: float, spacing: float, earlier: int, wavering: bool, records: PackedInt64Array
) -> float:
	var best := INF
	for stroke in 3:
		best = minf(best, _median_move(radius, spacing, earlier, wavering, records))
	return best


# The median time of one move, after earlier points. With none the stroke starts where the moves do; otherwise the
# earlier points go round a small loop in a far corner, so that the stroke grows long without reaching the moves,
# and it jumps from there to the moves' start: the jump's long segment lies beside the first moves whatever the
# number of earlier points (as in the C++ twin). records[0] gets the records a move, on average.
static func _median_move(
	radius: float, spacing: float, earlier: int, wavering: bool, records: PackedInt64Array
) -> float:
	var stroke := DaubwellStroke.new(WIDTH, HEIGHT, radius, radius, 0.0, spacing)
	var x := 300.0
	var y := 700.0
	for step in earlier:
		stroke.add_point(1900.0 + 20.0 * cos(step * 0.3), 150.0 + 20.0 * sin(step * 0.3), 1.0)
	stroke.add_point(x, y, 1.0)
	var times := PackedFloat64Array()
	var total := 0
	for move in MOVES:
		x += 20.0 * cos(move * 0.1)
		y += 20.0 * sin(move * 0.13)
		var pressure := 0.8 + 0.2 * sin(move * 0.7) if wavering else 1.0
		var started := Time.get_ticks_usec()
		var region := stroke.add_point(x, y, pressure)
		var spans := stroke.spans_in(region)
		times.push_back(float(Time.get_ticks_usec() - started) / 1000.0)
		total += spans.size() / DaubwellSpans.SPAN_FIELDS
	records[0] = total / MOVES
	times.sort()
	return times[times.size() / 2]
