class_name PaintCanvas
extends Control
## A canvas painted with [DaubwellRaster] as a grid of tiles: one [Image], one raster and one texture per tile. A call
## copies its whole image out and back, so a pointer move costs only the few tiles it reaches.
##
## A stroke is one [DaubwellStroke] on the whole canvas, and comes out exactly as if painted in one call: for each
## pointer move, every tile the move's region reaches gets one call, which puts the region's part in the tile back
## from the tile before the stroke, then paints there the stroke's records of that part, moved into the tile's
## pixels. Those copies of the tiles are the undo too.

const TILE_SIZE := 256

@export var canvas_size := Vector2i(2048, 1536)
## Shows through where nothing is painted, or paint was erased; saved pictures are transparent there.
@export var paper := Color(0.97, 0.95, 0.9)

var color := Color(0.1, 0.3, 0.8)
var radius := 14.0
var opacity := 0.6
## 0 paints a path stroke, smooth however fast the pointer moves; above 0, stamped dabs this share of the radius
## apart.
var spacing := 0.0
var erase := false

var _columns := 0
var _images: Array[Image] = []
var _rasters: Array[DaubwellRaster] = []
var _textures: Array[ImageTexture] = []
var _stroke_seed := 0
# The stroke in progress, on canvas pixels; null between strokes.
var _stroke: DaubwellStroke
# Where the press was: it joins the stroke at the first move, which brings the pen's pressure.
var _stroke_start := Vector2()
var _moved := false
# Each tile the last stroke painted, as it was before the stroke.
var _before_stroke: Dictionary[int, Image] = {}


func _ready() -> void:
	custom_minimum_size = Vector2(canvas_size)
	_columns = ceili(canvas_size.x / float(TILE_SIZE))
	for row in ceili(canvas_size.y / float(TILE_SIZE)):
		for column in _columns:
			var origin := Vector2i(column, row) * TILE_SIZE
			var tile_size := (canvas_size - origin).min(Vector2i(TILE_SIZE, TILE_SIZE))
			var image := Image.create_empty(tile_size.x, tile_size.y, false, Image.FORMAT_RGBA8)
			image.fill(Color(1, 1, 1, 0))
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


## Begins a stroke at ([param x], [param y]), in canvas pixels, with a seed of its own. It paints from the first
## move on, at that move's pressure.
func begin_stroke(x: float, y: float) -> void:
	_stroke_seed += 1
	_before_stroke.clear()
	_stroke = DaubwellStroke.new(canvas_size.x, canvas_size.y, radius, radius, 0.0, spacing)
	_stroke_start = Vector2(x, y)
	_moved = false


## Paints the stroke on to ([param x], [param y]), its radius scaled by [param pressure] there.
func continue_stroke(x: float, y: float, pressure: float) -> void:
	if not _stroke:
		return
	var region := Rect2i()
	if not _moved:
		_moved = true
		region = _stroke.add_point(_stroke_start.x, _stroke_start.y, pressure)
	_paint(_merged(region, _stroke.add_point(x, y, pressure)))


func end_stroke() -> void:
	if _stroke and not _moved:
		# A click without a move: a dot at full size, as a mouse presses.
		_paint(_stroke.add_point(_stroke_start.x, _stroke_start.y, 1.0))
	_stroke = null


## Puts back the tiles the last stroke painted.
func undo() -> void:
	_stroke = null
	for index in _before_stroke:
		_images[index].copy_from(_before_stroke[index])
		_textures[index].update(_images[index])
	_before_stroke.clear()


func clear() -> void:
	_stroke = null
	_before_stroke.clear()
	for index in _images.size():
		_images[index].fill(Color(1, 1, 1, 0))
		_textures[index].update(_images[index])


## The whole picture, its tiles put together.
func picture() -> Image:
	var whole := Image.create_empty(canvas_size.x, canvas_size.y, false, Image.FORMAT_RGBA8)
	for index in _images.size():
		var image := _images[index]
		@warning_ignore("integer_division")
		var origin := Vector2i(index % _columns, index / _columns) * TILE_SIZE
		whole.blit_rect(image, Rect2i(Vector2i.ZERO, image.get_size()), origin)
	return whole


## The image of the tile in grid [param column] and [param row], its top left pixel at their multiples of
## [constant TILE_SIZE].
func tile_image(column: int, row: int) -> Image:
	return _images[row * _columns + column]


## The raster that paints [method tile_image] of the same tile.
func tile_raster(column: int, row: int) -> DaubwellRaster:
	return _rasters[row * _columns + column]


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
	var tile_seed := _stroke_seed * 65536 + row * 256 + column
	_rasters[index].blend_spans(image, spans, color, opacity, tile_seed, erase)
	# The texture keeps its own copy of the pixels: hand it the new ones.
	_textures[index].update(image)
