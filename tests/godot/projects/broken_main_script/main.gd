extends Node
# Broken on purpose: the type is unknown, as DaubwellRaster is where the extension cannot load.

var _raster: NotAClassHere


func _ready() -> void:
	get_tree().quit(0)
