# STAND-IN, NOT THE PRODUCT. The web engine that runs GDScript tests cannot
# load GDExtensions, so this script declares DaubwellRaster in place of the
# native class, with its one method and that method's signature: scripts that
# call it are type- and argument-checked when they compile. It answers as the
# native class does about its arguments (false for an image that is not
# RGBA8 without mipmaps, an empty image, or spans that are not whole
# records) and PAINTS NOTHING.
class_name DaubwellRaster
extends RefCounted

const SPAN_RECORD_SIZE := 7


func blend_spans(
	image: Image, spans: PackedFloat64Array, _color: Color, _opacity: float, _seed: int, _erase: bool
) -> bool:
	if image == null or image.is_empty() or image.has_mipmaps():
		return false
	if image.get_format() != Image.FORMAT_RGBA8:
		return false
	return spans.size() % SPAN_RECORD_SIZE == 0
