extends HBoxContainer
## The controls beside the canvas: each control's signal sets the brush or acts on the picture.

@onready var canvas: PaintCanvas = %Canvas
@onready var color_button: ColorPickerButton = %Color
@onready var radius_slider: Range = %Radius
@onready var opacity_slider: Range = %Opacity
@onready var spacing_slider: Range = %Spacing
@onready var save_dialog: FileDialog = %SaveDialog


func _ready() -> void:
	# Every pointer move as it comes rather than one a frame: strokes follow the hand more closely.
	Input.use_accumulated_input = false
	color_button.color = canvas.color
	radius_slider.value = canvas.radius
	opacity_slider.value = canvas.opacity
	spacing_slider.value = canvas.spacing
	color_button.color_changed.connect(func(value: Color) -> void: canvas.color = value)
	radius_slider.value_changed.connect(func(value: float) -> void: canvas.radius = value)
	opacity_slider.value_changed.connect(func(value: float) -> void: canvas.opacity = value)
	spacing_slider.value_changed.connect(func(value: float) -> void: canvas.spacing = value)
	(%Erase as BaseButton).toggled.connect(func(on: bool) -> void: canvas.erase = on)
	(%Undo as BaseButton).pressed.connect(canvas.undo)
	(%Clear as BaseButton).pressed.connect(canvas.clear)
	(%Save as BaseButton).pressed.connect(save_dialog.popup_centered_ratio)
	save_dialog.file_selected.connect(save_picture)


func save_picture(path: String) -> void:
	var error := canvas.picture().save_png(path)
	if error != OK:
		push_error("Cannot save %s: %s" % [path, error_string(error)])
