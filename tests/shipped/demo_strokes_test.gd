extends Node
## Loads the demo's main scene, plays the pointer path of demo_strokes.txt into its canvas and checks that every
## blend_spans call (kept by the DaubwellRaster stand-in) is the one the C++ tools library gives, to the bit
## (demo_painter_test.gd tries undo, redo, clear and save). Quits with 0 when all is as expected.

const MAX_SHOWN_FAILURES := 10
const MAX_SHOWN_CHARACTERS := 96

var failures := 0


func _ready() -> void:
	var file := FileAccess.open("res://demo_strokes.txt", FileAccess.READ)
	var scene := load("res://main.tscn") as PackedScene
	if file == null or scene == null:
		print("cannot read demo_strokes.txt or main.tscn")
		get_tree().quit(1)
		return
	var main := scene.instantiate()
	add_child(main)
	var canvas := main.get_node("%Canvas") as PaintCanvas
	var expected_calls := 0
	var started := Time.get_ticks_usec()
	while not file.eof_reached():
		var fields := file.get_line().split(" ")
		match fields[0]:
			"canvas":
				var size := Vector2i(int(fields[1]), int(fields[2]))
				expect("the canvas", "%s %d" % [canvas.canvas_size, PaintCanvas.TILE_SIZE], "%s %s" % [size, fields[3]])
			"brush":
				# Through the controls, as a user sets them: a spacing of 0 is a path stroke.
				var values := doubles(fields[1])
				(main.get_node("%Radius") as Range).value = values[0]
				(main.get_node("%Stamped") as BaseButton).button_pressed = values[1] > 0.0
				if values[1] > 0.0:
					(main.get_node("%Spacing") as Range).value = values[1]
				(main.get_node("%Erase") as BaseButton).button_pressed = fields[2] == "1"
				expect("the brush", hex_of(PackedFloat64Array([canvas.radius, canvas.spacing])), fields[1])
			"press", "release":
				var button := InputEventMouseButton.new()
				button.button_index = MOUSE_BUTTON_LEFT
				button.pressed = fields[0] == "press"
				if button.pressed:
					var at := doubles(fields[1])
					button.position = Vector2(at[0], at[1])
				canvas._gui_input(button)
			"move":
				var values := doubles(fields[1])
				var motion := InputEventMouseMotion.new()
				motion.position = Vector2(values[0], values[1])
				motion.pressure = values[2]
				canvas._gui_input(motion)
			"call":
				check_call(canvas, expected_calls, fields)
				expected_calls += 1
	var seconds := float(Time.get_ticks_usec() - started) / 1e6
	if DaubwellRaster.calls.size() != expected_calls:
		expect("the number of calls", str(DaubwellRaster.calls.size()), str(expected_calls))
	print("%d calls, %d differ, %.2f s" % [expected_calls, failures, seconds])
	get_tree().quit(0 if failures == 0 and expected_calls > 0 else 1)


func check_call(canvas: PaintCanvas, number: int, fields: PackedStringArray) -> void:
	if number >= DaubwellRaster.calls.size():
		expect("call %d" % number, "no call", "a call")
		return
	var call: Dictionary = DaubwellRaster.calls[number]
	var what := "call %d, tile %s %s" % [number, fields[1], fields[2]]
	expect(what + ": its raster", str(call.raster == canvas.tile_raster(int(fields[1]), int(fields[2]))), "true")
	expect(what + ": its seed", str(call.seed), fields[3])
	expect(what + ": erase", str(call.erase), str(fields[4] == "1"))
	expect(what + ": colour and opacity", "%s %s" % [call.color, call.opacity], "%s %s" % [canvas.color, canvas.opacity])
	expect(what + ": its records", hex_of(call.spans), fields[5])


func expect(what: String, got: String, wanted: String) -> void:
	if got == wanted:
		return
	failures += 1
	if failures > MAX_SHOWN_FAILURES:
		return
	if got.length() + wanted.length() <= 2 * MAX_SHOWN_CHARACTERS:
		print("%s: got %s, not %s" % [what, got, wanted])
		return
	# Records run to thousands of characters: where they part, and a little of each from there.
	var at := 0
	while at < got.length() and at < wanted.length() and got[at] == wanted[at]:
		at += 1
	print("%s: got %d characters, not %d; from character %d on: %s..., not %s..." % [
		what, got.length(), wanted.length(), at,
		got.substr(at, MAX_SHOWN_CHARACTERS), wanted.substr(at, MAX_SHOWN_CHARACTERS),
	])


static func doubles(hex: String) -> PackedFloat64Array:
	return PackedFloat64Array() if hex == "-" else hex.hex_decode().to_float64_array()


static func hex_of(values: PackedFloat64Array) -> String:
	return "-" if values.is_empty() else values.to_byte_array().hex_encode()
