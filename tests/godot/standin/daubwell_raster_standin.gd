# STAND-IN, NOT THE PRODUCT. The web engine that runs GDScript tests cannot
# load GDExtensions, so this script declares DaubwellRaster in place of the
# native class, with its one method and that method's signature: scripts that
# call it are type- and argument-checked when they compile. It answers as the
# native class does about its arguments (false for an image that is not
# RGBA8 without mipmaps, an empty image, or spans that are not whole
# records) and does NOT PAINT as the library does; it keeps every call it
# accepts in `calls`, for tests to compare. With `marks_records` set it also
# marks each record's run of pixels flatly, so that tests of what a caller
# keeps and puts back (an undo) see the image change.
class_name DaubwellRaster
extends RefCounted

const SPAN_RECORD_SIZE := 7

## Every accepted call, in call order: the raster, the image's size and the other arguments.
static var calls: Array[Dictionary] = []
## When true, an accepted call sets each record's run of pixels, clipped to the image, to the colour with its alpha
## scaled by the opacity, or to transparent white when erasing; otherwise it leaves the image as it was.
static var marks_records := false


@warning_ignore("shadowed_global_identifier")
func blend_spans(
	image: Image, spans: PackedFloat64Array, color: Color, opacity: float, seed: int, erase: bool
) -> bool:
	if image == null or image.is_empty() or image.has_mipmaps():
		return false
	if image.get_format() != Image.FORMAT_RGBA8:
		return false
	if spans.size() % SPAN_RECORD_SIZE != 0:
		return false
	calls.append(
		{
			raster = self,
			size = image.get_size(),
			spans = spans.duplicate(),
			color = color,
			opacity = opacity,
			seed = seed,
			erase = erase,
		}
	)
	if marks_records:
		_mark(image, spans, Color(1, 1, 1, 0) if erase else Color(color, color.a * opacity))
	return true


static func _mark(image: Image, spans: PackedFloat64Array, mark: Color) -> void:
	for i in range(0, spans.size(), SPAN_RECORD_SIZE):
		var first := maxi(int(spans[i + 1]), 0)
		var run := Rect2i(first, int(spans[i]), mini(int(spans[i + 2]), image.get_width() - 1) - first + 1, 1)
		if run.size.x > 0 and run.position.y >= 0 and run.position.y < image.get_height():
			image.fill_rect(run, mark)
