# STAND-IN, NOT THE PRODUCT. The web engine that runs GDScript tests cannot
# load GDExtensions, so this script declares DaubwellRaster in place of the
# native class, with its one method and that method's signature: scripts that
# call it are type- and argument-checked when they compile. It answers as the
# native class does about its arguments (false for an image that is not
# RGBA8 without mipmaps, an empty image, or spans that are not whole
# records) and PAINTS NOTHING; it keeps every call it accepts in `calls`, for
# tests to compare.
class_name DaubwellRaster
extends RefCounted

const SPAN_RECORD_SIZE := 7

## Every accepted call, in call order: the raster, the image's size and the other arguments.
static var calls: Array[Dictionary] = []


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
	return true
