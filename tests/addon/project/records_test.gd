extends Node
## Replays every case of records.txt (written by the C++ tools library) through the addon's helper and compares the
## bytes; quits with 0 when every case agrees.

const MAX_SHOWN_FAILURES := 10

var failures := 0
var cases := 0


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
			var got := "%d %d %d %d" % [region.position.x, region.position.y, region.size.x, region.size.y]
			expect(fields, got, " ".join(fields.slice(4, 8)))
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
		_:
			expect(fields, "a known case", "")


# The helper's own value of each constant the C++ side lists.
func constant(name: String) -> float:
	match name:
		"QUICK_REJECT_DIST2":
			return DaubwellSpans.QUICK_REJECT_DIST2
		"REACH_PER_RADIUS":
			return DaubwellSpans.REACH_PER_RADIUS
		"REACH_PER_MAGNITUDE":
			return DaubwellSpans.REACH_PER_MAGNITUDE
		"REACH_PIXELS":
			return DaubwellSpans.REACH_PIXELS
		"FORM_ERROR_PER_MAGNITUDE":
			return DaubwellSpans.FORM_ERROR_PER_MAGNITUDE
		"FORM_ERROR_FLOOR":
			return DaubwellSpans.FORM_ERROR_FLOOR
		"SPLIT_SLACK_PIXELS":
			return DaubwellSpans.SPLIT_SLACK_PIXELS
		"SPLIT_SLACK_PER_PIXEL":
			return DaubwellSpans.SPLIT_SLACK_PER_PIXEL
		"DOUBLE_ROOT_SHARE":
			return DaubwellSpans.DOUBLE_ROOT_SHARE
		"MIN_DAB_RADIUS":
			return DaubwellSpans.MIN_DAB_RADIUS
		"MAX_DAB_RADIUS":
			return DaubwellSpans.MAX_DAB_RADIUS
		"NOISE_SINE_BOUND":
			return DaubwellSpans.NOISE_SINE_BOUND
		"INV_PIO2":
			return DaubwellSpans.INV_PIO2
		"ROUNDER":
			return DaubwellSpans.ROUNDER
		"PIO2_1":
			return DaubwellSpans.PIO2_1
		"PIO2_2":
			return DaubwellSpans.PIO2_2
		"PIO2_3":
			return DaubwellSpans.PIO2_3
		"PIO2_3T":
			return DaubwellSpans.PIO2_3T
		"S1":
			return DaubwellSpans.S1
		"S2":
			return DaubwellSpans.S2
		"S3":
			return DaubwellSpans.S3
		"S4":
			return DaubwellSpans.S4
		"S5":
			return DaubwellSpans.S5
		"S6":
			return DaubwellSpans.S6
		"C1":
			return DaubwellSpans.C1
		"C2":
			return DaubwellSpans.C2
		"C3":
			return DaubwellSpans.C3
		"C4":
			return DaubwellSpans.C4
		"C5":
			return DaubwellSpans.C5
		"C6":
			return DaubwellSpans.C6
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


static func hex_of(values: PackedFloat64Array) -> String:
	return "-" if values.is_empty() else values.to_byte_array().hex_encode()
