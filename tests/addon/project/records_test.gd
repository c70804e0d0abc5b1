extends Node
## Replays every case of records.txt (written by the C++ tools library) through the addon's helper and compares the
## bytes, and checks the reasons the helper reports for what it refuses; quits with 0 when every case agrees.

const MAX_SHOWN_FAILURES := 10

var failures := 0
var cases := 0
# The stroke object the point and spans_in cases go on with.
var stroke: DaubwellStroke
# The errors the helper reports, through the engine's own logging.
var errors := ErrorLog.new()


## Keeps the text of every error the engine logs (a push_error's message).
class ErrorLog:
	extends Logger

	var messages := PackedStringArray()

	func _log_error(
		_function: String,
		_file: String,
		_line: int,
		code: String,
		_rationale: String,
		_editor_notify: bool,
		_error_type: int,
		_script_backtrace: Array[ScriptBacktrace]
	) -> void:
		messages.push_back(code)


func _ready() -> void:
	var file := FileAccess.open("res://records.txt", FileAccess.READ)
	if file == null:
		print("cannot read records.txt: ", FileAccess.get_open_error())
		get_tree().quit(1)
		return
	var started := Time.get_ticks_usec()
	OS.add_logger(errors)
	while not file.eof_reached():
		var line := file.get_line()
		if not line.is_empty():
			errors.messages.clear()
			check_case(line.split(" "))
	check_engine_refusals()
	OS.remove_logger(errors)
	var seconds := float(Time.get_ticks_usec() - started) / 1e6
	print("%d cases, %d differ, %.2f s" % [cases, failures, seconds])
	get_tree().quit(0 if failures == 0 and cases > 0 else 1)


func check_case(fields: PackedStringArray) -> void:
	cases += 1
	match fields[0]:
		"constant":
			expect(fields, hex_of(PackedFloat64Array([constant(fields[1])])), fields[2])
		"angle":
			expect(fields, hex_of(DaubwellSpans.angle_sin_cos(doubles(fields[1])[0])), fields[2])
		"dab":
			var dab := doubles(fields[3])
			var spans := DaubwellSpans.dab_spans(
				dab[0], dab[1], dab[2], dab[3], dab[4], int(fields[1]), int(fields[2])
			)
			expect(fields, hex_of(spans), fields[4])
			expect_silent_unless(fields, fields[4] == "-")
		"footprint":
			var spans := DaubwellSpans.footprint_spans(doubles(fields[3]), int(fields[1]), int(fields[2]))
			expect(fields, hex_of(spans), fields[4])
			expect_silent_unless(fields, false)
		"footprint_in":
			var region := Rect2i(int(fields[1]), int(fields[2]), int(fields[3]), int(fields[4]))
			expect(fields, hex_of(DaubwellSpans.footprint_spans_in(doubles(fields[5]), region)), fields[6])
			expect_silent_unless(fields, false)
		"region":
			var region := DaubwellSpans.footprint_region(doubles(fields[3]), int(fields[1]), int(fields[2]))
			expect(fields, text_of(region), " ".join(fields.slice(4, 8)))
		"stroke":
			var shape := doubles(fields[5])
			var dabs := DaubwellSpans.stroke_dabs(
				doubles(fields[3]), doubles(fields[4]), shape[0], shape[1], shape[2], shape[3], shape[4]
			)
			expect(fields, hex_of(dabs), fields[6])
			expect_silent_unless(fields, fields[6] == "-")
			var spans := DaubwellSpans.footprint_spans(dabs, int(fields[1]), int(fields[2]))
			expect(fields, hex_of(spans), fields[7])
			if shape[4] == 0.0:
				var whole := DaubwellSpans.stroke_spans(
					doubles(fields[3]),
					doubles(fields[4]),
					shape[0],
					shape[1],
					shape[2],
					shape[3],
					int(fields[1]),
					int(fields[2])
				)
				expect(fields, hex_of(whole), fields[7])
		"stroke_object":
			var brush := doubles(fields[3])
			var problem := " ".join(fields.slice(4))
			expect(fields, DaubwellStroke.validate_brush(brush[0], brush[1], brush[2], brush[3]), problem)
			stroke = DaubwellStroke.new(int(fields[1]), int(fields[2]), brush[0], brush[1], brush[2], brush[3])
		"point":
			var point := doubles(fields[1])
			expect(fields, stroke.validate_point(point[0], point[1], point[2]), " ".join(fields.slice(7)))
			var region := stroke.add_point(point[0], point[1], point[2])
			expect(fields, text_of(region), " ".join(fields.slice(2, 6)))
			expect(fields, hex_of(stroke.spans_in(region)), fields[6])
		"spans_in":
			var region := Rect2i(int(fields[1]), int(fields[2]), int(fields[3]), int(fields[4]))
			expect(fields, hex_of(stroke.spans_in(region)), fields[5])
		"path":
			var brush := doubles(fields[3])
			var spans := DaubwellStroke.path_spans(
				doubles(fields[4]), doubles(fields[5]), brush[0], brush[1], brush[2], int(fields[1]), int(fields[2])
			)
			expect(fields, hex_of(spans), fields[6])
		"refused_dab":
			# Every function that takes the dab reports validate_dab's reason once and gives nothing.
			var dab := doubles(fields[1])
			var reason := " ".join(fields.slice(2))
			expect_refused(
				fields, DaubwellSpans.dab_spans.bind(dab[0], dab[1], dab[2], dab[3], dab[4], 8, 8), reason
			)
			expect_refused(fields, DaubwellSpans.footprint_spans.bind(dab, 8, 8), reason)
			expect_refused(fields, DaubwellSpans.footprint_spans_in.bind(dab, Rect2i(2, 2, 3, 3)), reason)
			expect_refused(fields, DaubwellSpans.footprint_region.bind(dab, 8, 8), reason)
			errors.messages.clear()
			expect(fields, str(DaubwellSpans.is_dab_valid(dab[0], dab[1], dab[2], dab[3], dab[4])), "false")
			expect(fields, ",".join(errors.messages), "") # a question, not a refusal
		"refused_stroke":
			var shape := doubles(fields[3])
			var reason := " ".join(fields.slice(4))
			var dabs_call := DaubwellSpans.stroke_dabs.bind(
				doubles(fields[1]), doubles(fields[2]), shape[0], shape[1], shape[2], shape[3], shape[4]
			)
			expect_refused(fields, dabs_call, reason)
			if shape[4] == 0.0:
				var spans_call := DaubwellSpans.stroke_spans.bind(
					doubles(fields[1]), doubles(fields[2]), shape[0], shape[1], shape[2], shape[3], 8, 8
				)
				expect_refused(fields, spans_call, reason)
		_:
			expect(fields, "a known case", "")


# The refusals the C++ has no part in: array lengths and image sizes it cannot be given, and the limits of the
# work of one call in the engine, each reported once with its reason before any work. The limits' cases would
# otherwise take minutes or end the engine.
func check_engine_refusals() -> void:
	var dab := PackedFloat64Array([10.0, 10.0, 4.0, 3.0, 0.5])
	var tall := PackedFloat64Array([10.0, 8388608.0, 4.0, 8388608.0, 0.0])
	# Stamped dabs of radius 10 along 6,000 pixels of one row: few rows, but every dab on the same ones.
	var along_a_row := DaubwellSpans.stroke_dabs(
		PackedFloat64Array([0.0, 100.0, 6000.0, 100.0]), PackedFloat64Array(), 10.0, 10.0, 0.0, 2.5
	)
	var image := "the image must be at least 1 x 1 pixels"
	var whole := "the dabs must be five doubles each (centre x, centre y, radius x, radius y, angle)"
	var rows := (
		"the dabs would reach more than 1048576 rows in one call; paint a smaller image or region, or fewer dabs"
	)
	var no_scales := PackedFloat64Array()
	var refusals := [
		[DaubwellSpans.dab_spans.bind(10.0, 10.0, 4.0, 3.0, 0.5, 0, 5), image],
		[DaubwellSpans.dab_spans.bind(10.0, 10.0, 4.0, 3.0, 0.5, 5, -1), image],
		[DaubwellSpans.footprint_spans.bind(dab, 5, 0), image],
		[DaubwellSpans.footprint_region.bind(dab, 0, 0), image],
		[DaubwellSpans.stroke_spans.bind(PackedFloat64Array([1.0, 1.0]), no_scales, 4.0, 4.0, 0.0, 1.0, 0, 9), image],
		[DaubwellSpans.footprint_spans.bind(dab + PackedFloat64Array([1.0, 2.0]), 9, 9), whole],
		[DaubwellSpans.footprint_spans_in.bind(dab.slice(0, 4), Rect2i(0, 0, 9, 9)), whole],
		[DaubwellSpans.footprint_region.bind(dab.slice(0, 1), 9, 9), whole],
		[
			DaubwellSpans.stroke_dabs.bind(PackedFloat64Array([1.0, 1.0, 2.0]), no_scales, 4.0, 4.0, 0.0, 1.0),
			"the stroke's points must be x, y pairs",
		],
		# A record a row, 2^24 of them: the engine would run out of memory.
		[DaubwellSpans.dab_spans.bind(tall[0], tall[1], tall[2], tall[3], tall[4], 4096, 16777216), rows],
		[DaubwellSpans.footprint_spans.bind(tall, 4096, 16777216), rows],
		[DaubwellSpans.footprint_region.bind(tall, 4096, 16777216), rows],
		# Two dabs of 600,000 rows each, each within the limit.
		[
			DaubwellSpans.footprint_spans_in.bind(
				PackedFloat64Array([10.0, 300000.0, 4.0, 268000.0, 0.0, 20.0, 300000.0, 4.0, 268000.0, 0.0]),
				Rect2i(0, 0, 64, 600000)
			),
			rows,
		],
		[
			DaubwellSpans.footprint_spans.bind(
				PackedFloat64Array([131072.0, 131072.0, 131072.0, 131072.0, 0.0]), 262144, 262144
			),
			"the dabs and the region would cover more than 1048576 squares of 64 x 64 pixels in one call;"
			+ " paint a smaller region, or fewer or smaller dabs",
		],
		[
			DaubwellSpans.footprint_spans.bind(along_a_row, 6020, 200),
			"the dabs would share rows too often in one call (more than 134217728 for the rows' squared counts);"
			+ " paint a smaller region, or fewer dabs",
		],
		# 2^20 centres: within the C++'s limit, beyond the engine's.
		[
			DaubwellSpans.stroke_dabs.bind(PackedFloat64Array([0.0, 0.0, 1048576.0, 0.0]), no_scales, 2.0, 2.0, 0.0, 1.0),
			"the stroke would need too many dabs; use a larger spacing",
		],
	]
	for refusal in refusals:
		cases_checked_in(PackedStringArray(["engine refusal", refusal[1]]), refusal[0], refusal[1])
	# A refused dab is left out of a region, as the C++ leaves it out, and reported.
	var fields := PackedStringArray(["engine refusal", "region without a NaN dab"])
	cases += 1
	var good_region := DaubwellSpans.footprint_region(dab, 40, 40)
	errors.messages.clear()
	var region := DaubwellSpans.footprint_region(dab + PackedFloat64Array([NAN, 1.0, 2.0, 2.0, 0.0]), 40, 40)
	expect(fields, text_of(region), text_of(good_region))
	expect(fields, ",".join(errors.messages), "the dab centre must be finite")
	# Just within the rows' limit the call goes ahead, silent: 1,040,000 rows of records.
	fields = PackedStringArray(["engine refusal", "within the rows' limit"])
	cases += 1
	errors.messages.clear()
	var within := DaubwellSpans.dab_spans(10.0, 520000.0, 4.0, 464000.0, 0.0, 64, 1048576)
	expect(fields, str(within.size() / DaubwellSpans.SPAN_FIELDS > 1000000), "true")
	expect(fields, ",".join(errors.messages), "")


func cases_checked_in(fields: PackedStringArray, call: Callable, reason: String) -> void:
	cases += 1
	expect_refused(fields, call, reason)


# The call gives an empty answer and reports exactly the reason, once.
func expect_refused(fields: PackedStringArray, call: Callable, reason: String) -> void:
	errors.messages.clear()
	var answer: Variant = call.call()
	var empty: bool = not answer.has_area() if answer is Rect2i else answer.is_empty()
	expect(fields, "empty" if empty else "an answer", "empty")
	expect(fields, "\n".join(errors.messages), reason)


# A case whose C++ side gave records must have reported nothing: no false refusals.
func expect_silent_unless(fields: PackedStringArray, refused: bool) -> void:
	if not refused:
		expect(fields, "\n".join(errors.messages), "")


# The helper's own value of each constant the C++ side lists; the private ones too, since the records rest on them.
func constant(name: String) -> float:
	match name:
		"QUICK_REJECT_DIST2":
			return DaubwellSpans.QUICK_REJECT_DIST2
		"REACH_PER_RADIUS":
			return DaubwellSpans._REACH_PER_RADIUS
		"REACH_PIXELS":
			return DaubwellSpans._REACH_PIXELS
		"REACH_PER_MAGNITUDE":
			return DaubwellSpans._REACH_PER_MAGNITUDE
		"FORM_MARGIN":
			return DaubwellSpans._FORM_MARGIN
		"COLUMN_MARGIN":
			return DaubwellSpans._COLUMN_MARGIN
		"COLUMN_MARGIN_PER_PIXEL":
			return DaubwellSpans._COLUMN_MARGIN_PER_PIXEL
		"FORM_ERROR_PER_MAGNITUDE":
			return DaubwellSpans._FORM_ERROR_PER_MAGNITUDE
		"FORM_ERROR_FLOOR":
			return DaubwellSpans._FORM_ERROR_FLOOR
		"ROOT_SLACK_PIXELS":
			return DaubwellSpans._ROOT_SLACK_PIXELS
		"ROOT_SLACK_PER_PIXEL":
			return DaubwellSpans._ROOT_SLACK_PER_PIXEL
		"SPLIT_SLACK_PIXELS":
			return DaubwellSpans._SPLIT_SLACK_PIXELS
		"SPLIT_SLACK_PER_PIXEL":
			return DaubwellSpans._SPLIT_SLACK_PER_PIXEL
		"DOUBLE_ROOT_SHARE":
			return DaubwellSpans._DOUBLE_ROOT_SHARE
		"MIN_DAB_RADIUS":
			return DaubwellSpans.MIN_DAB_RADIUS
		"MAX_DAB_RADIUS":
			return DaubwellSpans.MAX_DAB_RADIUS
		"NOISE_SINE_BOUND":
			return DaubwellSpans.NOISE_SINE_BOUND
		"INV_PIO2":
			return DaubwellSpans._INV_PIO2
		"ROUNDER":
			return DaubwellSpans._ROUNDER
		"PIO2_1":
			return DaubwellSpans._PIO2_1
		"PIO2_2":
			return DaubwellSpans._PIO2_2
		"PIO2_3":
			return DaubwellSpans._PIO2_3
		"PIO2_3T":
			return DaubwellSpans._PIO2_3T
		"S1":
			return DaubwellSpans._S1
		"S2":
			return DaubwellSpans._S2
		"S3":
			return DaubwellSpans._S3
		"S4":
			return DaubwellSpans._S4
		"S5":
			return DaubwellSpans._S5
		"S6":
			return DaubwellSpans._S6
		"C1":
			return DaubwellSpans._C1
		"C2":
			return DaubwellSpans._C2
		"C3":
			return DaubwellSpans._C3
		"C4":
			return DaubwellSpans._C4
		"C5":
			return DaubwellSpans._C5
		"C6":
			return DaubwellSpans._C6
		"MAX_EDGE_STEP":
			return DaubwellStroke.MAX_EDGE_STEP
		"MAX_SEGMENT_PIECES":
			return DaubwellStroke.MAX_SEGMENT_PIECES
		"MIN_STAMP_STEP":
			return DaubwellStroke.MIN_STAMP_STEP
		"MIN_JOINT_TURN":
			return DaubwellSpans._MIN_JOINT_TURN
		"MAX_FOOTPRINT_ELEMENTS":
			return DaubwellStroke.MAX_ELEMENTS
		"FOOTPRINT_TILE":
			return DaubwellSpans._Footprint.TILE
	return NAN


func expect(fields: PackedStringArray, got: String, wanted: String) -> void:
	if got == wanted:
		return
	failures += 1
	if failures <= MAX_SHOWN_FAILURES:
		print("differs: ", " ".join(fields.slice(0, 4)).left(200))
		print("  helper: ", got.left(200))
		print("  C++:    ", wanted.left(200))


static func doubles(field: String) -> PackedFloat64Array:
	return PackedFloat64Array() if field == "-" else field.hex_decode().to_float64_array()


static func text_of(region: Rect2i) -> String:
	return "%d %d %d %d" % [region.position.x, region.position.y, region.size.x, region.size.y]


static func hex_of(values: PackedFloat64Array) -> String:
	return "-" if values.is_empty() else values.to_byte_array().hex_encode()
