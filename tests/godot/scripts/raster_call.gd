# Calls DaubwellRaster.blend_spans as the README does.
extends RefCounted


static func run() -> int:
	var raster := DaubwellRaster.new()
	var image := Image.create_empty(8, 8, false, Image.FORMAT_RGBA8)
	var spans := PackedFloat64Array([3.0, 2.0, 5.0, 0.01, 0.0, 0.2, 4.0])
	var ok: bool = raster.blend_spans(image, spans, Color(1, 0, 0, 1), 0.8, 42, false)
	return 0 if ok else 1
