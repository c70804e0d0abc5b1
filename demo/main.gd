extends HBoxContainer
## The controls beside the canvas: each control's signal sets the brush or acts on the picture.

@onready var canvas: PaintCanvas = %Canvas


func _ready() -> void:
	# Every pointer move as it comes rather than one a frame: strokes follow the hand more closely.
	Input.use_accumulated_input = false
	%Color.color = canvas.color
	%Radius.value = canvas.radius
	%Opacity.value = canvas.opacity
	%Spacing.value = canvas.spacing
	%Color.color_changed.connect(func(value: Color) -> void: canvas.color = value)
	%Radius.value_changed.connect(func(value: float) -> void: canvas.radius = value)
	%Opacity.value_changed.connect(func(value: float) -> void: canvas.opacity = value)
	%Spacing.value_changed.connect(func(value: float) -> void: canvas.spacing = value)
	%Erase.toggled.connect(func(on: bool) -> void: canvas.erase = on)
	%Undo.pressed.connect(canvas.undo)
	%Clear.pressed.connect(canvas.clear)
	%Save.pressed.connect(%SaveDialog.popup_centered_ratio)
	%SaveDialog.file_selected.connect(save_picture)


func save_picture(path: String) -> void:
	var error := canvas.picture().save_png(path)
	if error != OK:
		push_error("Cannot save %s: %s" % [path, error_string(error)])
