class_name DaubwellStroke
extends RefCounted
## A stroke painted one pointer move at a time, given as the span records [code]DaubwellRaster.blend_spans[/code]
## paints: exactly the doubles of the C++ tools library's [code]Stroke[/code].
##
## With a [param spacing] of 0 it is a path stroke: the polyline through the points, painted by its distance in
## the brush's own metric, so every cross-section has the dab's profile whatever the points' spacing. With a
## positive spacing (a share of the current radius) it is a row of stamped dabs. Each pixel goes to the nearest
## piece of the stroke, so the stroke is even however its pieces overlap.
## [br][br]
## Per pointer move: [method add_point] answers the rectangle the new piece reaches; put that rectangle back to the
## picture from before the stroke and paint there the records [method spans_in] gives for it, with one seed for
## the whole stroke. The stroke then comes out byte for byte as if painted in one call, and a move costs the
## pieces near it, not the stroke's length: the stroke keeps what it works out for its pieces (at most 16 MiB),
## as the next moves ask for most of them again.

## Where the pressure changes along a segment, it is cut into pieces of constant radius so that the edge steps by
## at most this many pixels.
const MAX_EDGE_STEP := 0.25
## A segment is cut into at most this many pieces: beyond, for brushes of hundreds of pixels, the step grows.
const MAX_SEGMENT_PIECES := 1024
## Stamped dabs lie at least this many pixels apart, also where the pressure is 0.
const MIN_STAMP_STEP := 0.25
## A segment of stamped dabs that would stamp more than this many is refused: a few seconds' work.
const MAX_SEGMENT_STAMPS := 262144
## Pieces of one stroke beyond this are refused rather than exhausting memory.
const MAX_ELEMENTS := 16777216

var _footprint: DaubwellSpans._Footprint
var _brush_problem: String
var _radius_x: float
var _radius_y: float
var _angle: float
var _largest_radius: float
var _spacing: float
var _started := false
var _last_x := 0.0
var _last_y := 0.0
var _last_pressure := 0.0
# The slab element ending at the last point, or -1, the pressure of the last slab, and the path point elements at
# the last point.
var _last_slab := -1
var _last_slab_pressure := 0.0
var _last_points := PackedInt32Array()
var _to_next_stamp := 0.0


## A stroke on an image of [param width] x [param height] pixels with an elliptical brush of radii
## [param radius_x], [param radius_y] (pixels, at pressure 1) turned by [param angle] radians. A [param spacing]
## above 0 stamps dabs that many radii apart instead of painting the path. A brush that
## [method validate_brush] refuses is reported with [method @GlobalScope.push_error] once and paints nothing.
func _init(
	width: int, height: int, radius_x: float, radius_y: float, angle: float, spacing: float = 0.0
) -> void:
	_footprint = DaubwellSpans._Footprint.new(width, height)
	# Its moves ask again and again for the pieces near the pointer.
	_footprint.keeps_slices = true
	_radius_x = radius_x
	_radius_y = radius_y
	_angle = angle
	_largest_radius = radius_x if radius_x > radius_y else radius_y
	_spacing = spacing
	_brush_problem = validate_brush(radius_x, radius_y, angle, spacing)
	if not _brush_problem.is_empty():
		push_error(_brush_problem)


## Why a stroke's brush cannot be used, or an empty string: radii within [member DaubwellSpans.MIN_DAB_RADIUS] to
## [member DaubwellSpans.MAX_DAB_RADIUS], a finite angle, and a spacing of 0 (a path stroke) or a finite share of
## the radius above 0 (stamped dabs).
static func validate_brush(radius_x: float, radius_y: float, angle: float, spacing: float) -> String:
	var problem := _dab_problem(0.0, 0.0, radius_x, radius_y, angle)
	if not problem.is_empty():
		return problem
	if not (spacing >= 0.0) or not is_finite(spacing):
		return "the stroke spacing must be finite and 0 (a path) or more (a share of the radius)"
	return ""


## Why the point cannot be added, or an empty string: a finite position, a finite pressure of 0 or more whose
## radii stay within [member DaubwellSpans.MAX_DAB_RADIUS], and room in the stroke.
func validate_point(x: float, y: float, pressure: float) -> String:
	if not _brush_problem.is_empty():
		return _brush_problem
	if not is_finite(x) or not is_finite(y):
		return "the stroke's points must be finite"
	if not (pressure >= 0.0) or not is_finite(pressure):
		return "the pressure must be finite and 0 or more"
	if not (_largest_radius * pressure <= DaubwellSpans.MAX_DAB_RADIUS):
		return "the pressure makes the radii larger than 1e30 pixels"
	# A segment adds at most its pieces' slabs and points.
	if _footprint.size() + 2 * MAX_SEGMENT_PIECES > MAX_ELEMENTS:
		return "the stroke has too many points"
	if _started and _spacing > 0.0:
		# Stamped dabs lie at least the smaller end's share of the radius apart.
		var dx := x - _last_x
		var dy := y - _last_y
		var length := sqrt(dx * dx + dy * dy)
		var step := (_spacing * _largest_radius) * (pressure if pressure < _last_pressure else _last_pressure)
		if not (length / (step if step > MIN_STAMP_STEP else MIN_STAMP_STEP) <= float(MAX_SEGMENT_STAMPS)):
			return "the stroke's segment would stamp more than 262144 dabs"
	return ""


## Adds the next point of the stroke; the [param pressure] scales the radii (0: the stroke paints nothing there).
## Answers the rectangle of the image the new piece of the stroke reaches, cut to the image (without area when it
## reaches none). A point [method validate_point] refuses is reported with [method @GlobalScope.push_error] and
## left out, and the answer is without area.
func add_point(x: float, y: float, pressure: float) -> Rect2i:
	if not _brush_problem.is_empty():
		return Rect2i() # reported when the stroke was made
	var problem := validate_point(x, y, pressure)
	if not problem.is_empty():
		push_error(problem)
		return Rect2i()
	var region := Rect2i()
	var repeated := _started and x == _last_x and y == _last_y
	if not _started or repeated:
		# The first point, or a pen pressing harder where it stands: a dab there.
		var rx := _radius_x * pressure
		var ry := _radius_y * pressure
		if (not repeated or pressure > _last_pressure) and _dab_problem(x, y, rx, ry, _angle).is_empty():
			if _spacing > 0.0:
				region = _footprint.add_dab(x, y, rx, ry, _angle)
			else:
				region = _footprint.add_path_point(x, y, rx, ry, _angle, _last_slab)
				_last_points.push_back(_footprint.size() - 1)
		if not _started:
			var step := (_spacing * _largest_radius) * pressure
			_to_next_stamp = step if step > MIN_STAMP_STEP else MIN_STAMP_STEP
		_started = true
	elif _spacing > 0.0:
		region = _add_stamps(x, y, pressure)
	else:
		region = _add_path_segment(x, y, pressure)
	_last_x = x
	_last_y = y
	_last_pressure = pressure
	return region


## The records of the whole stroke so far within [param region] (cut to the image): rows top to bottom, runs left
## to right, each pixel to the piece of the stroke whose distance form is least there, ties to the earlier piece.
func spans_in(region: Rect2i) -> PackedFloat64Array:
	if not _brush_problem.is_empty():
		return PackedFloat64Array()
	return _footprint.spans_in(region)


## The records of a whole path stroke painted in one call: [param points] as x, y pairs, [param pressures] one per
## point (or empty for 1), on an image of [param width] x [param height] pixels. Empty when a point or the brush
## is refused.
static func path_spans(
	points: PackedFloat64Array,
	pressures: PackedFloat64Array,
	radius_x: float,
	radius_y: float,
	angle: float,
	width: int,
	height: int
) -> PackedFloat64Array:
	if points.size() % 2 != 0 or (not pressures.is_empty() and pressures.size() * 2 != points.size()):
		return PackedFloat64Array()
	if width < 1 or height < 1 or not validate_brush(radius_x, radius_y, angle, 0.0).is_empty():
		return PackedFloat64Array()
	var stroke := DaubwellStroke.new(width, height, radius_x, radius_y, angle)
	for i in points.size() / 2:
		var pressure := 1.0 if pressures.is_empty() else pressures[i]
		if not stroke.validate_point(points[2 * i], points[2 * i + 1], pressure).is_empty():
			return PackedFloat64Array()
		stroke.add_point(points[2 * i], points[2 * i + 1], pressure)
	return stroke.spans_in(Rect2i(0, 0, width, height))


func _add_path_segment(to_x: float, to_y: float, pressure: float) -> Rect2i:
	# Pieces of constant radius, each at the pressure of its middle, so that the edge steps by at most
	# MAX_EDGE_STEP.
	var region := Rect2i()
	var change := absf(pressure - _last_pressure) * _largest_radius
	var pieces := ceilf(change / MAX_EDGE_STEP)
	if not (pieces >= 1.0):
		pieces = 1.0
	if pieces > float(MAX_SEGMENT_PIECES):
		pieces = float(MAX_SEGMENT_PIECES)
	var from_x := _last_x
	var from_y := _last_y
	var piece_from_x := from_x
	var piece_from_y := from_y
	var piece := 1.0
	while piece <= pieces:
		var end_fraction := piece / pieces
		var piece_to_x := to_x
		var piece_to_y := to_y
		var end_pressure := pressure
		if piece != pieces:
			piece_to_x = from_x + (to_x - from_x) * end_fraction
			piece_to_y = from_y + (to_y - from_y) * end_fraction
			end_pressure = _interpolated(_last_pressure, pressure, end_fraction)
		var middle_pressure := _interpolated(_last_pressure, pressure, (piece - 0.5) / pieces)
		var slab_before := _last_slab
		_last_slab = -1
		if not (piece_to_x == piece_from_x and piece_to_y == piece_from_y):
			var rx := _radius_x * middle_pressure
			var ry := _radius_y * middle_pressure
			if _dab_problem(0.0, 0.0, rx, ry, _angle).is_empty():
				region = _region_union(
					region, _footprint.add_slab(piece_from_x, piece_from_y, piece_to_x, piece_to_y, rx, ry, _angle)
				)
				_last_slab = _footprint.size() - 1
				# The same brush on both sides of the corner: the two slabs share it along their bisector.
				if slab_before >= 0 and _last_slab_pressure == middle_pressure:
					_footprint.join_slabs(slab_before, _last_slab)
				_last_slab_pressure = middle_pressure
				for point in _last_points:
					_footprint.start_slab_at(point, _last_slab)
		_last_points.clear()
		var end_rx := _radius_x * end_pressure
		var end_ry := _radius_y * end_pressure
		if _dab_problem(piece_to_x, piece_to_y, end_rx, end_ry, _angle).is_empty():
			region = _region_union(
				region, _footprint.add_path_point(piece_to_x, piece_to_y, end_rx, end_ry, _angle, _last_slab)
			)
			_last_points.push_back(_footprint.size() - 1)
		piece_from_x = piece_to_x
		piece_from_y = piece_to_y
		piece += 1.0
	return region


func _add_stamps(to_x: float, to_y: float, pressure: float) -> Rect2i:
	var region := Rect2i()
	var from_x := _last_x
	var from_y := _last_y
	var dx := to_x - from_x
	var dy := to_y - from_y
	var length := sqrt(dx * dx + dy * dy)
	var along := _to_next_stamp
	while along <= length:
		var fraction := along / length
		var dab_pressure := _interpolated(_last_pressure, pressure, fraction)
		var x := from_x + dx * fraction
		var y := from_y + dy * fraction
		var rx := _radius_x * dab_pressure
		var ry := _radius_y * dab_pressure
		if _dab_problem(x, y, rx, ry, _angle).is_empty():
			region = _region_union(region, _footprint.add_dab(x, y, rx, ry, _angle))
		# The next dab a share of this one's radius on.
		var step := (_spacing * _largest_radius) * dab_pressure
		along = along + (step if step > MIN_STAMP_STEP else MIN_STAMP_STEP)
	_to_next_stamp = along - length
	return region


# Why a dab cannot be turned into records (the C++ validate_dab's words), or an empty string.
static func _dab_problem(cx: float, cy: float, rx: float, ry: float, angle: float) -> String:
	return DaubwellSpans._dab_problem(cx, cy, rx, ry, angle)


# The value at fraction of the way from from to to, kept between the two.
static func _interpolated(from: float, to: float, fraction: float) -> float:
	var value := from + (to - from) * fraction
	var low := from if from < to else to
	var high := to if from < to else from
	if not (value >= low):
		return low
	return high if value > high else value


# The smallest rectangle holding both, or the other when one is without area.
static func _region_union(one: Rect2i, other: Rect2i) -> Rect2i:
	if one.size.x < 1 or one.size.y < 1:
		return other
	if other.size.x < 1 or other.size.y < 1:
		return one
	var x := mini(one.position.x, other.position.x)
	var y := mini(one.position.y, other.position.y)
	var x_end := maxi(one.position.x + one.size.x, other.position.x + other.size.x)
	var y_end := maxi(one.position.y + one.size.y, other.position.y + other.size.y)
	return Rect2i(x, y, x_end - x, y_end - y)
