class_name PaintCanvas
extends Control
## A canvas painted with [DaubwellRaster] as a grid of tiles: one [Image], one raster and one texture per tile. A call
## copies its whole image out and back, so a stroke segment costs only the few tiles it reaches.
##
## A stroke is painted a call per pointer move, and comes out exactly as if painted in one call: each call puts
## back the part that the move's new dabs reach from the picture before the stroke, then paints there every dab of
## the stroke so far. That copy of the picture is the undo too.

const TILE_SIZE := 256

@export var canvas_size := Vector2i(2048, 1536)
## Shows through where nothing is painted, or paint was erased; saved pictures are transparent there.
@export var paper := Color(0.97, 0.95, 0.9)

var color := Color(0.1, 0.3, 0.8)
var radius := 14.0
var opacity := 0.6
## Pixels between dab centres along the stroke.
var spacing := 3.0
var erase := false

var columns := 0
var images: Array[Image] = []
var rasters: Array[DaubwellRaster] = []
var textures: Array[ImageTexture] = []
var stroke_seed := 0
var painting := false
# Where the stroke began, and its dabs so far (five doubles each, in canvas pixels).
var stroke_start := PackedFloat64Array()
var stroke := PackedFloat64Array()
# Each tile the last stroke painted, as it was before the stroke.
var before_stroke: Dictionary[int, Image] = {}


func _ready() -> void:
	custom_minimum_size = Vector2(canvas_size)
	columns = ceili(canvas_size.x / float(TILE_SIZE))
	for row in ceili(canvas_size.y / float(TILE_SIZE)):
		for column in columns:
			var origin := Vector2i(column, row) * TILE_SIZE
			var tile_size := (canvas_size - origin).min(Vector2i(TILE_SIZE, TILE_SIZE))
			var image := Image.create_empty(tile_size.x, tile_size.y, false, Image.FORMAT_RGBA8)
			image.fill(Color(1, 1, 1, 0))
			images.append(image)
			rasters.append(DaubwellRaster.new())
			textures.append(ImageTexture.create_from_image(image))
			var view := TextureRect.new()
			view.texture = textures[-1]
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
		elif painting:
			end_stroke()
		return
	var motion := event as InputEventMouseMotion
	if motion and painting:
		# A mouse reports no pressure: full size.
		continue_stroke(motion.position.x, motion.position.y, motion.pressure if motion.pressure > 0.0 else 1.0)


## Begins a stroke at ([param x], [param y]), in canvas pixels, with a seed of its own.
func begin_stroke(x: float, y: float) -> void:
	stroke_seed += 1
	before_stroke.clear()
	stroke_start = PackedFloat64Array([x, y])
	stroke = PackedFloat64Array()
	painting = true


## Paints the stroke on to ([param x], [param y]), its radius scaled by [param pressure] there.
func continue_stroke(x: float, y: float, pressure: float) -> void:
	if stroke.is_empty():
		# The first dab waits for the first move, which brings the pen's pressure.
		var points := PackedFloat64Array([stroke_start[0], stroke_start[1], x, y])
		var scales := PackedFloat64Array([pressure, pressure])
		paint(DaubwellSpans.stroke_dabs(points, scales, radius, radius, 0.0, spacing))
		return
	# On from the last dab, one spacing away from it.
	var last := stroke.size() - DaubwellSpans.DAB_FIELDS
	var points := PackedFloat64Array([stroke[last], stroke[last + 1], x, y])
	var scales := PackedFloat64Array([stroke[last + 2] / radius, pressure])
	paint(DaubwellSpans.stroke_dabs(points, scales, radius, radius, 0.0, spacing, spacing))


func end_stroke() -> void:
	if stroke.is_empty():
		# A click without a move: one dab at full size.
		paint(DaubwellSpans.stroke_dabs(stroke_start, PackedFloat64Array([1.0]), radius, radius, 0.0, spacing))
	painting = false


## Puts back the tiles the last stroke painted.
func undo() -> void:
	painting = false
	for index in before_stroke:
		images[index].copy_from(before_stroke[index])
		textures[index].update(images[index])
	before_stroke.clear()


func clear() -> void:
	painting = false
	before_stroke.clear()
	for index in images.size():
		images[index].fill(Color(1, 1, 1, 0))
		textures[index].update(images[index])


## The whole picture, its tiles put together.
func picture() -> Image:
	var whole := Image.create_empty(canvas_size.x, canvas_size.y, false, Image.FORMAT_RGBA8)
	for index in images.size():
		var image := images[index]
		@warning_ignore("integer_division")
		var origin := Vector2i(index % columns, index / columns) * TILE_SIZE
		whole.blit_rect(image, Rect2i(Vector2i.ZERO, image.get_size()), origin)
	return whole


func paint(new_dabs: PackedFloat64Array) -> void:
	stroke.append_array(new_dabs)
	var region := DaubwellSpans.footprint_region(new_dabs, canvas_size.x, canvas_size.y)
	if not region.has_area():
		return # No new dab yet (the pointer moved less than a spacing), or none on the canvas.
	var first_tile := region.position / TILE_SIZE
	var last_tile := (region.end - Vector2i.ONE) / TILE_SIZE
	for row in range(first_tile.y, last_tile.y + 1):
		for column in range(first_tile.x, last_tile.x + 1):
			paint_tile(column, row, region)


# Paints the stroke so far within the part of region in one tile, in the tile's own pixels: the dabs shifted by the
# tile's origin (exact, so each pixel gets the form it has on the whole canvas), and a seed for the tile so that the
# edge noise does not repeat from tile to tile.
func paint_tile(column: int, row: int, region: Rect2i) -> void:
	var index := row * columns + column
	var image := images[index]
	var origin := Vector2i(column, row) * TILE_SIZE
	var part := region.intersection(Rect2i(origin, image.get_size()))
	part.position -= origin
	var dabs := stroke.duplicate()
	for i in range(0, dabs.size(), DaubwellSpans.DAB_FIELDS):
		dabs[i] -= origin.x
		dabs[i + 1] -= origin.y
	var spans := DaubwellSpans.footprint_spans_in(dabs, part)
	if spans.is_empty():
		return # The stroke has never painted this part.
	if not before_stroke.has(index):
		before_stroke[index] = image.duplicate() as Image
	image.blit_rect(before_stroke[index], part, part.position)
	var tile_seed := stroke_seed * 65536 + row * 256 + column
	rasters[index].blend_spans(image, spans, color, opacity, tile_seed, erase)
	# The texture keeps its own copy of the pixels: hand it the new ones.
	textures[index].update(image)
