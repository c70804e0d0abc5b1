extends Node
## Uses the demo's main scene as a painter does, by input events through the window: strokes and an eraser stroke
## dragged on the canvas, the brush set on the sliders, Clear, Undo and Redo clicked and typed (Ctrl+Z, Ctrl+Shift+Z,
## Ctrl+Y), and the picture saved over its paper and with its alpha. The DaubwellRaster stand-in marks the records'
## pixels, so every step changes the picture's bytes, and undo and redo must give back each state's bytes exactly.
## Quits with 0 when all is as expected.

var failures := 0
var _main: Node
var _canvas: PaintCanvas


func _ready() -> void:
	DaubwellRaster.marks_records = true
	# A headless window is 64 pixels square: the demo's own size, so that the canvas is there to paint on.
	get_window().size = Vector2i(
		ProjectSettings.get_setting("display/window/size/viewport_width"),
		ProjectSettings.get_setting("display/window/size/viewport_height")
	)
	_main = (load("res://main.tscn") as PackedScene).instantiate()
	add_child(_main)
	_canvas = _main.get_node("%Canvas") as PaintCanvas
	# The containers lay out the controls in the first frame.
	await get_tree().process_frame
	await get_tree().process_frame
	check_undo_and_redo()
	check_saved_pictures()
	check_brush_controls()
	check_history_budget()
	print("%d problems" % failures)
	get_tree().quit(0 if failures == 0 else 1)


# Three strokes (the last one erasing across the other two) and a clear, then every state back by undo and forth
# by redo, each to the byte; a new stroke after undos leaves nothing to redo.
func check_undo_and_redo() -> void:
	var states: Array[PackedByteArray] = [picture_bytes()]
	drag([Vector2(40, 60), Vector2(160, 90), Vector2(300, 80)])
	states.append(picture_bytes())
	slide("%Radius", 24.0)
	expect("the radius label", (_main.get_node("%RadiusLabel") as Label).text, "Radius: 24.0 px")
	drag([Vector2(100, 20), Vector2(120, 150), Vector2(260, 190)])
	states.append(picture_bytes())
	(_main.get_node("%Erase") as BaseButton).button_pressed = true
	drag([Vector2(20, 85), Vector2(330, 95)])
	(_main.get_node("%Erase") as BaseButton).button_pressed = false
	states.append(picture_bytes())
	click("%Clear")
	states.append(picture_bytes())
	for step in range(1, states.size()):
		expect("state %d differs from the one before" % step, str(states[step] != states[step - 1]), "true")
	expect("the cleared canvas is the empty one", str(states[-1] == states[0]), "true")
	expect("the seed box", str(int((_main.get_node("%Seed") as Range).value)), str(_canvas.stroke_seed))

	for state in range(states.size() - 2, -1, -1):
		type_key(KEY_Z, false)
		expect("undo to state %d" % state, str(picture_bytes() == states[state]), "true")
	type_key(KEY_Z, false)
	expect("undo past the first stroke", str(picture_bytes() == states[0]), "true")
	expect("Undo disabled with nothing to undo", str(button("%Undo").disabled), "true")
	type_key(KEY_Z, true)
	expect("redo by Ctrl+Shift+Z", str(picture_bytes() == states[1]), "true")
	type_key(KEY_Y, false)
	expect("redo by Ctrl+Y", str(picture_bytes() == states[2]), "true")
	click("%Redo")
	expect("redo by the button", str(picture_bytes() == states[3]), "true")
	type_key(KEY_Y, false)
	expect("redo of the clear", str(picture_bytes() == states[4]), "true")
	expect("Redo disabled with nothing to redo", str(button("%Redo").disabled), "true")

	click("%Undo")
	click("%Undo")
	expect("undo by the button", str(picture_bytes() == states[2]), "true")
	drag([Vector2(400, 300), Vector2(500, 320)])
	var after_new_stroke := picture_bytes()
	expect("a new stroke leaves nothing to redo", str(_canvas.can_redo()), "false")
	type_key(KEY_Y, false)
	expect("redo after a new stroke", str(picture_bytes() == after_new_stroke), "true")
	type_key(KEY_Z, false)
	expect("undo of the new stroke", str(picture_bytes() == states[2]), "true")


# The picture over its paper shows the paper's bytes where the eraser took the paint away; the one with its alpha
# is the canvas's bytes, transparent there.
func check_saved_pictures() -> void:
	click("%Redo")
	drag([Vector2(30, 300), Vector2(200, 300)])
	var before_erasing := _canvas.picture()
	slide("%Radius", 10.0)
	(_main.get_node("%Erase") as BaseButton).button_pressed = true
	drag([Vector2(30, 300), Vector2(200, 300)])
	(_main.get_node("%Erase") as BaseButton).button_pressed = false
	var over_paper := "user://over_paper.png"
	var with_alpha := "user://with_alpha.png"
	# As the save dialog hands its path over, with its first choice of background, the paper.
	(_main.get_node("%SaveDialog") as FileDialog).file_selected.emit(over_paper)
	_main.save_picture(with_alpha, false)
	var flat := Image.load_from_file(over_paper)
	var layered := Image.load_from_file(with_alpha)
	if flat == null or layered == null:
		expect("the saved pictures", "none", "%s and %s" % [over_paper, with_alpha])
		return
	flat.convert(Image.FORMAT_RGBA8)
	layered.convert(Image.FORMAT_RGBA8)
	expect("the picture with its alpha", str(layered.get_data() == _canvas.picture().get_data()), "true")
	expect("the picture over its paper, its size", str(flat.get_size()), str(_canvas.canvas_size))
	# The paper's bytes as an image holds them.
	var paper_image := Image.create_empty(1, 1, false, Image.FORMAT_RGBA8)
	paper_image.fill(_canvas.paper)
	var paper := paper_image.get_pixel(0, 0)
	var erased := 0
	var painted := 0
	for y in range(270, 330):
		for x in range(0, 240):
			if before_erasing.get_pixel(x, y).a == 0.0:
				continue
			if layered.get_pixel(x, y).a == 0.0:
				erased += 1
				expect("the erased pixel (%d, %d) over the paper" % [x, y], flat.get_pixel(x, y).to_html(), paper.to_html())
			else:
				painted += 1
				expect("the pixel (%d, %d) over the paper is opaque" % [x, y], str(flat.get_pixel(x, y).a), "1.0")
	expect("erased pixels across the stroke", str(erased > 1000), "true")
	expect("painted pixels beside the eraser", str(painted > 1000), "true")


# A dot painted with the aspect and angle sliders set has the records of a stroke with those radii and that turn.
func check_brush_controls() -> void:
	slide("%Radius", 20.0)
	slide("%Aspect", 0.5)
	slide("%Angle", 90.0)
	expect("the aspect and angle labels", "%s, %s" % [label("%AspectLabel"), label("%AngleLabel")], "Aspect: 0.50, Angle: 90°")
	var calls := DaubwellRaster.calls.size()
	var at := Vector2(100.0, 120.0)
	drag([at])
	var stroke := DaubwellStroke.new(_canvas.canvas_size.x, _canvas.canvas_size.y, 20.0, 10.0, deg_to_rad(90.0), 0.0)
	var region := stroke.add_point(at.x, at.y, 1.0)
	expect("calls for a dot in one tile", str(DaubwellRaster.calls.size() - calls), "1")
	if DaubwellRaster.calls.size() == calls + 1:
		var spans: PackedFloat64Array = DaubwellRaster.calls[-1].spans
		expect("the dot's records", str(spans == stroke.spans_in(region)), "true")
	slide("%Aspect", 1.0)
	slide("%Angle", 0.0)


# With room for two tiles' copies, two strokes of one tile each can be undone and the oldest step is gone.
func check_history_budget() -> void:
	_canvas.history_budget = 2 * PaintCanvas.TILE_SIZE * PaintCanvas.TILE_SIZE * 4
	var before := picture_bytes()
	drag([Vector2(300, 30), Vector2(320, 40)])
	var after_first := picture_bytes()
	drag([Vector2(600, 30), Vector2(620, 40)])
	drag([Vector2(850, 30), Vector2(870, 40)])
	_canvas.undo()
	_canvas.undo()
	expect("two undos within the budget", str(picture_bytes() == after_first), "true")
	expect("the oldest step dropped", str(_canvas.can_undo()), "false")
	_canvas.undo()
	expect("an undo past the budget", str(picture_bytes() == after_first and after_first != before), "true")


# The canvas's bytes, tile after tile: cheaper than the whole picture, which check_saved_pictures tries.
func picture_bytes() -> PackedByteArray:
	var bytes := PackedByteArray()
	for row in ceili(_canvas.canvas_size.y / float(PaintCanvas.TILE_SIZE)):
		for column in ceili(_canvas.canvas_size.x / float(PaintCanvas.TILE_SIZE)):
			bytes.append_array(_canvas.tile_image(column, row).get_data())
	return bytes


# Presses the left button at the first point on the canvas, moves through the others and lets go, as pointer events
# of the window.
func drag(points: Array[Vector2]) -> void:
	var origin := _canvas.get_global_rect().position
	var press := InputEventMouseButton.new()
	press.button_index = MOUSE_BUTTON_LEFT
	press.pressed = true
	press.position = origin + points[0]
	get_viewport().push_input(press)
	for point in points.slice(1):
		var motion := InputEventMouseMotion.new()
		motion.position = origin + point
		motion.button_mask = MOUSE_BUTTON_MASK_LEFT
		motion.pressure = 1.0
		get_viewport().push_input(motion)
	var release := InputEventMouseButton.new()
	release.button_index = MOUSE_BUTTON_LEFT
	release.position = origin + points[-1]
	get_viewport().push_input(release)


func click(path: String) -> void:
	var centre := (_main.get_node(path) as Control).get_global_rect().get_center()
	for pressed in [true, false]:
		var event := InputEventMouseButton.new()
		event.button_index = MOUSE_BUTTON_LEFT
		event.pressed = pressed
		event.position = centre
		get_viewport().push_input(event)


func type_key(key: Key, shift: bool) -> void:
	for pressed in [true, false]:
		var event := InputEventKey.new()
		event.keycode = key
		event.ctrl_pressed = true
		event.shift_pressed = shift
		event.pressed = pressed
		get_viewport().push_input(event)


func slide(path: String, value: float) -> void:
	(_main.get_node(path) as Range).value = value


func button(path: String) -> BaseButton:
	return _main.get_node(path) as BaseButton


func label(path: String) -> String:
	return (_main.get_node(path) as Label).text


func expect(what: String, got: String, wanted: String) -> void:
	if got == wanted:
		return
	failures += 1
	if failures <= 10:
		print("%s: got %s, not %s" % [what, got, wanted])
