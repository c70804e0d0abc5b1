extends Node
## Plays pointer events into the README's TextureRect example (res://readme_example.gd, cut out of README.md by
## check_readme_example.mjs) and checks every blend_spans call it makes, kept by the DaubwellRaster stand-in,
## against a DaubwellStroke fed the samples the example must take: the press joins the stroke at the first move with
## that move's pressure, a click without a move is a dot at 1, each region with area is one call on spans_in of it
## with the stroke's seed, and the call first puts the region back from the picture before the stroke.

# A pen touching down at 0, pressing harder where it stands, then on; the fourth move paints over PAINTED_OVER.
const PEN_PRESS := Vector2(100.25, 120.5)
const PEN_MOVES: Array[Vector3] = [
	Vector3(100.25, 120.5, 0.0), Vector3(100.25, 120.5, 0.25), Vector3(130.75, 110.25, 0.5),
	Vector3(170.75, 90.25, 0.875), Vector3(171.0, 90.5, 0.875), Vector3(240.125, 30.5, 1.0),
]
const PAINTED_OVER := Vector2i(150, 100)
# A mouse reports pressure 1 while its button is held.
const MOUSE_PRESS := Vector2(300.5, 400.0)
const MOUSE_MOVES: Array[Vector3] = [Vector3(310.0, 402.5, 1.0), Vector3(420.0, 455.0, 1.0)]
const CLICK := Vector2(60.0, 470.0)

var _failures := 0


func run() -> int:
	var script := load("res://readme_example.gd") as GDScript
	var example := script.new() as TextureRect
	add_child(example)
	var image := example.get("_image") as Image
	var paper := image.get_pixel(0, 0)
	var wanted: Array[Dictionary] = []
	for spans in _expected(script, image.get_size(), PEN_PRESS, PEN_MOVES):
		wanted.append({ seed = 1, spans = spans })
	for spans in _expected(script, image.get_size(), MOUSE_PRESS, MOUSE_MOVES):
		wanted.append({ seed = 2, spans = spans })
	for spans in _expected(script, image.get_size(), CLICK, []):
		wanted.append({ seed = 3, spans = spans })

	_press(example, PEN_PRESS)
	for i in PEN_MOVES.size():
		if i == 3:
			image.set_pixelv(PAINTED_OVER, Color.RED)
		_move(example, PEN_MOVES[i])
		if i == 0:
			_expect("calls after the touch down at 0", str(DaubwellRaster.calls.size()), "0")
	_expect("the pixel painted over, put back", str(image.get_pixelv(PAINTED_OVER)), str(paper))
	_release(example)
	_press(example, MOUSE_PRESS)
	for at in MOUSE_MOVES:
		_move(example, at)
	_release(example)
	_press(example, CLICK)
	_release(example)
	var shown := (example.texture as ImageTexture).get_image()
	_expect("the texture shows the image", str(shown.get_data() == image.get_data()), "true")

	# The pen's calls: one where it presses harder and one a move after; the mouse's first move paints the press too.
	_expect("calls", str(DaubwellRaster.calls.size()), str(wanted.size()))
	_expect("calls wanted", str(wanted.size()), str(PEN_MOVES.size() - 1 + MOUSE_MOVES.size() + 1 + 1))
	for i in mini(DaubwellRaster.calls.size(), wanted.size()):
		var made: Dictionary = DaubwellRaster.calls[i]
		var first: Dictionary = DaubwellRaster.calls[0]
		_expect("call %d: its seed" % i, str(made.seed), str(wanted[i].seed))
		_expect(
			"call %d: its raster, image and erase" % i,
			str([made.raster == first.raster, made.size, made.erase]),
			str([true, image.get_size(), false])
		)
		_expect("call %d: colour and opacity" % i, str([made.color, made.opacity]), str([first.color, first.opacity]))
		_expect("call %d: its records" % i, _digest(made.spans), _digest(wanted[i].spans))
	example.queue_free()
	print("%d calls, %d problems" % [DaubwellRaster.calls.size(), _failures])
	return 0 if _failures == 0 else 1


# The records of each call the example must make for a stroke pressed at p_press that moves through p_moves
# (x, y, pressure): the press at the first move's pressure, or at 1 for a click without a move.
static func _expected(
	script: GDScript, size: Vector2i, press: Vector2, moves: Array[Vector3]
) -> Array[PackedFloat64Array]:
	var constants := script.get_script_constant_map()
	var radius: float = constants.RADIUS
	var stroke := DaubwellStroke.new(size.x, size.y, radius, radius, 0.0, constants.SPACING)
	var samples: Array[Vector3] = [Vector3(press.x, press.y, moves[0].z if moves else 1.0)]
	samples.append_array(moves)
	var calls: Array[PackedFloat64Array] = []
	for at in samples:
		var region := stroke.add_point(at.x, at.y, at.z)
		if region.has_area():
			calls.append(stroke.spans_in(region))
	return calls


static func _press(example: Control, at: Vector2) -> void:
	var button := InputEventMouseButton.new()
	button.button_index = MOUSE_BUTTON_LEFT
	button.pressed = true
	button.position = at
	example._gui_input(button)


static func _release(example: Control) -> void:
	var button := InputEventMouseButton.new()
	button.button_index = MOUSE_BUTTON_LEFT
	button.pressed = false
	example._gui_input(button)


static func _move(example: Control, at: Vector3) -> void:
	var motion := InputEventMouseMotion.new()
	motion.position = Vector2(at.x, at.y)
	motion.pressure = at.z
	example._gui_input(motion)


# Records run to thousands of doubles: their bytes' digest, and how many.
static func _digest(values: PackedFloat64Array) -> String:
	return "%d doubles, %s" % [values.size(), values.to_byte_array().hex_encode().sha256_text()]


func _expect(what: String, got: String, wanted: String) -> void:
	if got != wanted:
		_failures += 1
		print("%s: got %s, not %s" % [what, got, wanted])
