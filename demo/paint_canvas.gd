class_name PaintCanvas
extends Control
## A canvas painted with [DaubwellRaster] as a grid of tiles: one [Image], one raster and one texture per tile. A call
## copies its whole image out and back, so a pointer move costs only the few tiles it reaches.
##
## A stroke is one [DaubwellStroke] on the whole canvas, and comes out exactly as if painted in one call: for each
## pointer move, every tile the move's region reaches gets one call, which puts the region's part in the tile back
## from the tile before the stroke, then paints there the stroke's records of that part, moved into the tile's
## pixels. Those copies of the tiles are the undo step of the stroke too.
##
## Undo and redo swap a step's tiles with the canvas's own, so that the step then holds the other side of it: the
## picture comes back byte for byte, and a step costs one copy of each tile it changed, within
## [member history_budget].

## What [method can_undo] and [method can_redo] answer may have changed.
signal history_changed
## A stroke began with the seed [param value] (a new one when [member new_seed_per_stroke]).
signal stroke_seed_changed(value: int)

const TILE_SIZE := 256
## The largest seed: the page's, a 31-bit integer.
const MAX_SEED := 2147483647

@export var canvas_size := Vector2i(2048, 1536)
## Shows through where nothing is painted, or paint was erased; a picture saved with its alpha is transparent there.
@export var paper := Color(0.97, 0.95, 0.9)
## The bytes that undo and redo steps may keep: a stroke keeps a copy of each tile it painted (256 KiB), a clear one of
## each tile that had paint (12 MiB for the whole canvas), so 64 MiB are some 250 tiles. The oldest steps go first;
## the newest stays even beyond the budget.
@export var history_budget := 64 * 1024 * 1024

var color := Color(0.1, 0.3, 0.8)
var radius := 14.0
## The brush's second radius as a share of [member radius]: 1 is round.
var aspect := 1.0
## The brush's turn, in radians.
var angle := 0.0
var opacity := 0.6
## The seed of the last stroke, or of the next one when [member new_seed_per_stroke] is off.
var stroke_seed := 0
## Each stroke takes the seed after the last one's, so that no two strokes share their edge noise.
var new_seed_per_stroke := true
## 0 paints a path stroke, smooth however fast the pointer moves; above 0, stamped dabs this share of the radius
## apart.
var spacing := 0.0
var erase := false

var _columns := 0
var _images: Array[Image] = []
var _rasters: Array[DaubwellRaster] = []
var _textures: Array[ImageTexture] = []
# The stroke in progress, on canvas pixels; null between strokes.
var _stroke: DaubwellStroke
# Where the press was: it joins the stroke at the first move, which brings the pen's pressure.
var _stroke_start := Vector2()
var _moved := false
# Each tile the stroke in progress painted, as it was before the stroke.
var _before_stroke: Dictionary[int, Image] = {}
# Undo steps, oldest first, and redo steps, the next one last: each maps the index of a tile it changed to the tile's
# image on the other side of the step.
var _undo_steps: Array[Dictionary] = []
var _redo_steps: Array[Dictionary] = []
var _history_bytes := 0


func _ready() -> void:
	custom_minimum_size = Vector2(canvas_size)
	_columns = ceili(canvas_size.x / float(TILE_SIZE))
	for row in ceili(canvas_size.y / float(TILE_SIZE)):
		for column in _columns:
			var origin := Vector2i(column, row) * TILE_SIZE
			var image := _blank_tile((canvas_size - origin).min(Vector2i(TILE_SIZE, TILE_SIZE)))
			_images.append(image)
			_rasters.append(DaubwellRaster.new())
			_textures.append(ImageTexture.create_from_image(image))
			var view := TextureRect.new()
			view.texture = _textures[-1]
			view.position = Vector2(origin)
			view.mouse_filter = Control.MOUSE_FILTER_IGNORE
			add_child(view)


func _draw() -> void:
	draw_rect(Rect2(Vector2.ZERO, Vector2(canvas_size)), paper)


func _gui_input(event: InputEvent) -> void:
	var button := event as InputEventMouseButton
	if button and button.button_index == MOUSE_BUTTON_LEFT:
		if button.pressed:
			begin_stroke(button.position.x, button.position.y)
		elif _stroke:
			end_stroke()
		return
	var motion := event as InputEventMouseMotion
	if motion and _stroke:
		# On the desktop Godot gives a held mouse pressure 1 (a browser gives 0.5), and a pen its own, 0 where it
		# only just touches.
		continue_stroke(motion.position.x, motion.position.y, motion.pressure)


## Begins a stroke at ([param x], [param y]), in canvas pixels. It paints from the first move on, at that move's
## pressure.
func begin_stroke(x: float, y: float) -> void:
	end_stroke()
	if new_seed_per_stroke:
		stroke_seed = (stroke_seed + 1) % (MAX_SEED + 1)
	stroke_seed_changed.emit(stroke_seed)
	_stroke = DaubwellStroke.new(canvas_size.x, canvas_size.y, radius, radius * aspect, angle, spacing)
	_stroke_start = Vector2(x, y)
	_moved = false
	history_changed.emit()


## Paints the stroke on to ([param x], [param y]), its radius scaled by [param pressure] there.
func continue_stroke(x: float, y: float, pressure: float) -> void:
	if not _stroke:
		return
	var region := Rect2i()
	if not _moved:
		_moved = true
		region = _stroke.add_point(_stroke_start.x, _stroke_start.y, pressure)
	_paint(_merged(region, _stroke.add_point(x, y, pressure)))


## Ends the stroke in progress, if any, and keeps it as an undo step.
func end_stroke() -> void:
	if not _stroke:
		return
	if not _moved:
		# A click without a move: a dot at full size, as a mouse presses.
		_paint(_stroke.add_point(_stroke_start.x, _stroke_start.y, 1.0))
	_stroke = null
	if not _before_stroke.is_empty():
		_keep_step(_before_stroke)
		_before_stroke = {}
	else:
		history_changed.emit()


func can_undo() -> bool:
	return not _undo_steps.is_empty() or _stroke != null


func can_redo() -> bool:
	return not _redo_steps.is_empty() and _stroke == null


## Takes back the last stroke or clear; a stroke in progress ends first.
func undo() -> void:
	end_stroke()
	_move_last_step(_undo_steps, _redo_steps)


## Paints again what [method undo] took back, until a new stroke or clear.
func redo() -> void:
	if not _stroke:
		_move_last_step(_redo_steps, _undo_steps)


## Empties the canvas, as one undo step. A canvas without paint stays as it is, with no step.
func clear() -> void:
	end_stroke()
	var step: Dictionary[int, Image] = {}
	for index in _images.size():
		var blank := _blank_tile(_images[index].get_size())
		if _images[index].get_data() != blank.get_data():
			step[index] = _images[index]
			_images[index] = blank
			_textures[index].update(blank)
	if not step.is_empty():
		_keep_step(step)


## The whole picture, its tiles put together: transparent where nothing is painted, or paint was erased; over the
## [member paper] when [param over_paper], as the canvas shows it.
func picture(over_paper := false) -> Image:
	var whole := Image.create_empty(canvas_size.x, canvas_size.y, false, Image.FORMAT_RGBA8)
	if over_paper:
		whole.fill(paper)
	for index in _images.size():
		var image := _images[index]
		@warning_ignore("integer_division")
		var origin := Vector2i(index % _columns, index / _columns) * TILE_SIZE
		if over_paper:
			whole.blend_rect(image, Rect2i(Vector2i.ZERO, image.get_size()), origin)
		else:
			whole.blit_rect(image, Rect2i(Vector2i.ZERO, image.get_size()), origin)
	return whole


## The image of the tile in grid [param column] and [param row], its top left pixel at their multiples of
## [constant TILE_SIZE].
func tile_image(column: int, row: int) -> Image:
	return _images[row * _columns + column]


## The raster that paints [method tile_image] of the same tile.
func tile_raster(column: int, row: int) -> DaubwellRaster:
	return _rasters[row * _columns + column]


# A tile with nothing painted: transparent white, as the raster leaves an erased pixel.
static func _blank_tile(size: Vector2i) -> Image:
	var image := Image.create_empty(size.x, size.y, false, Image.FORMAT_RGBA8)
	image.fill(Color(1, 1, 1, 0))
	return image


# Keeps a new undo step: the redo steps go, and the oldest undo steps while the history is over its budget.
func _keep_step(step: Dictionary) -> void:
	for dropped in _redo_steps:
		_history_bytes -= _step_bytes(dropped)
	_redo_steps.clear()
	_undo_steps.append(step)
	_history_bytes += _step_bytes(step)
	while _history_bytes > history_budget and _undo_steps.size() > 1:
		_history_bytes -= _step_bytes(_undo_steps.pop_front())
	history_changed.emit()


static func _step_bytes(step: Dictionary) -> int:
	var bytes := 0
	for image: Image in step.values():
		bytes += image.get_width() * image.get_height() * 4
	return bytes


# Undoes or redoes the last step of from, which then goes to the end of to, the way back.
func _move_last_step(from: Array[Dictionary], to: Array[Dictionary]) -> void:
	if from.is_empty():
		return
	var step: Dictionary = from.pop_back()
	_swap_tiles(step)
	to.append(step)
	history_changed.emit()


# The canvas takes the step's tiles and the step the canvas's: undone becomes redone and back, with no copy.
func _swap_tiles(step: Dictionary) -> void:
	for index: int in step:
		var other: Image = step[index]
		step[index] = _images[index]
		_images[index] = other
		_textures[index].update(other)


# The smallest rectangle holding both; Rect2i.merge would stretch an empty one to its position.
static func _merged(one: Rect2i, other: Rect2i) -> Rect2i:
	if not one.has_area():
		return other
	if not other.has_area():
		return one
	return one.merge(other)


func _paint(region: Rect2i) -> void:
	if not region.has_area():
		return # The move added nothing (a pen at pressure 0, a move within a spacing), or nothing on the canvas.
	var first_tile := region.position / TILE_SIZE
	var last_tile := (region.end - Vector2i.ONE) / TILE_SIZE
	for row in range(first_tile.y, last_tile.y + 1):
		for column in range(first_tile.x, last_tile.x + 1):
			_paint_tile(column, row, region)


# Paints the stroke within the part of region in one tile, in the tile's own pixels: the records moved by the tile's
# origin, whole pixels, which is exact for brushes up to some 110 pixels, so each pixel gets the form it has on the
# whole canvas; and a seed for the tile, so that the edge noise does not repeat from tile to tile.
func _paint_tile(column: int, row: int, region: Rect2i) -> void:
	var index := row * _columns + column
	var image := _images[index]
	var origin := Vector2i(column, row) * TILE_SIZE
	var part := region.intersection(Rect2i(origin, image.get_size()))
	var spans := _stroke.spans_in(part)
	if spans.is_empty():
		return # The stroke has never reached this part.
	for i in range(0, spans.size(), DaubwellSpans.SPAN_FIELDS):
		spans[i] -= origin.y
		spans[i + 1] -= origin.x
		spans[i + 2] -= origin.x
		spans[i + 6] -= origin.x
	if not _before_stroke.has(index):
		_before_stroke[index] = image.duplicate() as Image
	part.position -= origin
	image.blit_rect(_before_stroke[index], part, part.position)
	var tile_seed := stroke_seed * 65536 + row * 256 + column
	_rasters[index].blend_spans(image, spans, color, opacity, tile_seed, erase)
	# The texture keeps its own copy of the pixels: hand it the new ones.
	_textures[index].update(image)
