extends HBoxContainer
## The controls beside the canvas: each control's signal sets the brush or acts on the picture.

@onready var _canvas: PaintCanvas = %Canvas
@onready var _color_button: ColorPickerButton = %Color
@onready var _radius_slider: Range = %Radius
@onready var _opacity_slider: Range = %Opacity
@onready var _stamped_button: BaseButton = %Stamped
@onready var _spacing_slider: Range = %Spacing
@onready var _save_dialog: FileDialog = %SaveDialog


func _ready() -> void:
	# Every pointer move as it comes rather than one a frame: strokes follow the hand more closely.
	Input.use_accumulated_input = false
	_color_button.color = _canvas.color
	_radius_slider.value = _canvas.radius
	_opacity_slider.value = _canvas.opacity
	_stamped_button.button_pressed = _canvas.spacing > 0.0
	if _canvas.spacing > 0.0:
		_spacing_slider.value = _canvas.spacing
	_spacing_slider.editable = _stamped_button.button_pressed
	_color_button.color_changed.connect(func(value: Color) -> void: _canvas.color = value)
	_radius_slider.value_changed.connect(func(value: float) -> void: _canvas.radius = value)
	_opacity_slider.value_changed.connect(func(value: float) -> void: _canvas.opacity = value)
	_stamped_button.toggled.connect(func(_on: bool) -> void: _set_spacing())
	_spacing_slider.value_changed.connect(func(_value: float) -> void: _set_spacing())
	(%Erase as BaseButton).toggled.connect(func(on: bool) -> void: _canvas.erase = on)
	(%Undo as BaseButton).pressed.connect(_canvas.undo)
	(%Clear as BaseButton).pressed.connect(_canvas.clear)
	(%Save as BaseButton).pressed.connect(_save_dialog.popup_centered_ratio)
	_save_dialog.file_selected.connect(save_picture)


# A path stroke, or stamped dabs the slider's share of the radius apart.
func _set_spacing() -> void:
	_spacing_slider.editable = _stamped_button.button_pressed
	_canvas.spacing = _spacing_slider.value if _stamped_button.button_pressed else 0.0


## Saves the whole picture as a PNG file at [param path].
func save_picture(path: String) -> void:
	var error := _canvas.picture().save_png(path)
	if error != OK:
		push_error("Cannot save %s: %s" % [path, error_string(error)])
