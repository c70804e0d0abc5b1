# Does not compile: blend_spans without its last argument, erase.
extends RefCounted


static func run() -> int:
	var raster := DaubwellRaster.new()
	var image := Image.create_empty(8, 8, false, Image.FORMAT_RGBA8)
	var ok: bool = raster.blend_spans(image, PackedFloat64Array(), Color.RED, 0.8, 42)
	return 0 if ok else 1
