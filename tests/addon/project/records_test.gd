extends Node
## Replays every case of records.txt (written by the C++ tools library) through the addon's helper and compares the
## bytes; quits with 0 when every case agrees.

const MAX_SHOWN_FAILURES := 10

var failures := 0
var cases := 0
# The stroke object the point and spans_in cases go on with.
var stroke: DaubwellStroke


func _ready() -> void:
	var file := FileAccess.open("res://records.txt", FileAccess.READ)
	if file == null:
		print("cannot read records.txt: ", FileAccess.get_open_error())
		get_tree().quit(1)
		return
	var started := Time.get_ticks_usec()
	while not file.eof_reached():
		var line := file.get_line()
		if not line.is_empty():
			check_case(line.split(" "))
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
		"footprint":
			var spans := DaubwellSpans.footprint_spans(doubles(fields[3]), int(fields[1]), int(fields[2]))
			expect(fields, hex_of(spans), fields[4])
		"footprint_in":
			var region := Rect2i(int(fields[1]), int(fields[2]), int(fields[3]), int(fields[4]))
			expect(fields, hex_of(DaubwellSpans.footprint_spans_in(doubles(fields[5]), region)), fields[6])
		"region":
			var region := DaubwellSpans.footprint_region(doubles(fields[3]), int(fields[1]), int(fields[2]))
			expect(fields, text_of(region), " ".join(fields.slice(4, 8)))
		"stroke":
			var shape := doubles(fields[5])
			var dabs := DaubwellSpans.stroke_dabs(
				doubles(fields[3]), doubles(fields[4]), shape[0], shape[1], shape[2], shape[3], shape[4]
			)
			expect(fields, hex_of(dabs), fields[6])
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
		_:
			expect(fields, "a known case", "")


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
