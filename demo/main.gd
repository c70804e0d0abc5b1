extends HBoxContainer
## The controls beside the canvas: each control's signal sets the brush or acts on the picture.

## The save dialog's choice of what lies under the paint, in the order of its values.
const BACKGROUND_OPTION := "Background"
const BACKGROUND_CHOICES: PackedStringArray = ["The paper, as shown", "Transparent (alpha)"]

@onready var _canvas: PaintCanvas = %Canvas
@onready var _color_button: ColorPickerButton = %Color
@onready var _radius_slider: Range = %Radius
@onready var _aspect_slider: Range = %Aspect
@onready var _angle_slider: Range = %Angle
@onready var _opacity_slider: Range = %Opacity
@onready var _stamped_button: BaseButton = %Stamped
@onready var _spacing_slider: Range = %Spacing
@onready var _new_seed_button: BaseButton = %NewSeed
@onready var _seed_box: Range = %Seed
@onready var _undo_button: BaseButton = %Undo
@onready var _redo_button: BaseButton = %Redo
@onready var _save_dialog: FileDialog = %SaveDialog


func _ready() -> void:
	# Every pointer move as it comes rather than one a frame: strokes follow the hand more closely.
	Input.use_accumulated_input = false
	_color_button.color = _canvas.color
	_radius_slider.value = _canvas.radius
	_aspect_slider.value = _canvas.aspect
	_angle_slider.value = rad_to_deg(_canvas.angle)
	_opacity_slider.value = _canvas.opacity
	_stamped_button.button_pressed = _canvas.spacing > 0.0
	if _canvas.spacing > 0.0:
		_spacing_slider.value = _canvas.spacing
	_spacing_slider.editable = _stamped_button.button_pressed
	_new_seed_button.button_pressed = _canvas.new_seed_per_stroke
	_seed_box.max_value = PaintCanvas.MAX_SEED
	_seed_box.value = _canvas.stroke_seed
	_show_value(%RadiusLabel, _radius_slider, "Radius: %.1f px")
	_show_value(%AspectLabel, _aspect_slider, "Aspect: %.2f")
	_show_value(%AngleLabel, _angle_slider, "Angle: %d°")
	_show_value(%OpacityLabel, _opacity_slider, "Opacity: %.2f")
	_show_value(%SpacingLabel, _spacing_slider, "Spacing: %.2f of the radius")
	_color_button.color_changed.connect(func(value: Color) -> void: _canvas.color = value)
	_radius_slider.value_changed.connect(func(value: float) -> void: _canvas.radius = value)
	_aspect_slider.value_changed.connect(func(value: float) -> void: _canvas.aspect = value)
	_angle_slider.value_changed.connect(func(value: float) -> void: _canvas.angle = deg_to_rad(value))
	_opacity_slider.value_changed.connect(func(value: float) -> void: _canvas.opacity = value)
	_stamped_button.toggled.connect(func(_on: bool) -> void: _set_spacing())
	_spacing_slider.value_changed.connect(func(_value: float) -> void: _set_spacing())
	_new_seed_button.toggled.connect(func(on: bool) -> void: _canvas.new_seed_per_stroke = on)
	_seed_box.value_changed.connect(func(value: float) -> void: _canvas.stroke_seed = int(value))
	_canvas.stroke_seed_changed.connect(func(value: int) -> void: _seed_box.set_value_no_signal(value))
	(%Erase as BaseButton).toggled.connect(func(on: bool) -> void: _canvas.erase = on)
	_undo_button.pressed.connect(_canvas.undo)
	_redo_button.pressed.connect(_canvas.redo)
	_canvas.history_changed.connect(_show_history)
	_show_history()
	(%Clear as BaseButton).pressed.connect(_canvas.clear)
	(%Save as BaseButton).pressed.connect(_save_dialog.popup_centered_ratio)
	_save_dialog.add_option(BACKGROUND_OPTION, BACKGROUND_CHOICES, 0)
	_save_dialog.file_selected.connect(func(path: String) -> void: save_picture(path, _saves_over_paper()))


# A path stroke, or stamped dabs the slider's share of the radius apart.
func _set_spacing() -> void:
	_spacing_slider.editable = _stamped_button.button_pressed
	_canvas.spacing = _spacing_slider.value if _stamped_button.button_pressed else 0.0


# The label says the slider's value, formatted by format, now and whenever it changes.
static func _show_value(label: Label, slider: Range, format: String) -> void:
	var show := func(value: float) -> void: label.text = format % value
	show.call(slider.value)
	slider.value_changed.connect(show)


func _show_history() -> void:
	_undo_button.disabled = not _canvas.can_undo()
	_redo_button.disabled = not _canvas.can_redo()


# The save dialog's choice; it has one only once it has been shown, else its first.
func _saves_over_paper() -> bool:
	return _save_dialog.get_selected_options().get(BACKGROUND_OPTION, 0) == 0


## Saves the whole picture as a PNG file at [param path]: over the paper as the canvas shows it when
## [param over_paper], else with its alpha, transparent where nothing is painted or paint was erased.
func save_picture(path: String, over_paper: bool) -> void:
	var error := _canvas.picture(over_paper).save_png(path)
	if error != OK:
		push_error("Cannot save %s: %s" % [path, error_string(error)])
