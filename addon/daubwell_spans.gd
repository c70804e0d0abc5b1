class_name DaubwellSpans
extends RefCounted
## Brush dabs and strokes as the span records [code]DaubwellRaster.blend_spans[/code] paints.
##
## Every function gives exactly the doubles of the C++ tools library (the [code]dab[/code], [code]stroke[/code]
## and [code]scaled_stroke[/code] commands of [code]daubwell-render[/code]) on every platform: the same IEEE
## operations in the same order, the project's own sine and cosine, and only [code]sqrt[/code],
## [code]floorf[/code], [code]ceilf[/code] and [code]fmod[/code], which are exact everywhere.
## A dab is five doubles in a [PackedFloat64Array]: centre x, centre y, radius x, radius y and angle (radians,
## turning the first axis from +x toward +y). Points are x, y pairs of doubles ([Vector2] holds only floats).
## A function answers an empty array for a dab, stroke or image size it refuses, and reports why with
## [method @GlobalScope.push_error] in the C++'s words ([method is_dab_valid], a question, reports nothing).
## [br][br]
## A call's work is bounded before any is done: the rows its dabs can reach ([constant MAX_CALL_ROWS]), the
## squares of the image a footprint's dabs and region cover ([constant MAX_CALL_SQUARES]) and a stroke's dabs
## ([constant MAX_STROKE_DABS]) each keep a call within a few seconds in the engine and its records within memory;
## a call beyond one is refused with its reason. The C++ allows more (docs/bad-input.md): within these limits the
## two give the same bits.

## Doubles in one span record: row, x_first, x_last, quad_a, quad_b, quad_c, center_x.
const SPAN_FIELDS := 7
## Doubles in one dab: center_x, center_y, radius_x, radius_y, angle.
const DAB_FIELDS := 5
## Centres of one stroke beyond this are refused rather than spending seconds and memory on a mistyped spacing:
## [method stroke_dabs] makes this many in 1 to 2 s in the engine's web build. (The C++ allows 2^24.)
const MAX_STROKE_DABS := 1048576
## Rows a call's dabs may reach in all, each dab counted on every image (or region) row within its reach of its
## centre (a little over 1.12 times its larger radius, plus 3 pixels); beyond it the call is refused before any
## work. A dab makes at most one record a row, so [method dab_spans] makes at most this many records (about 0.9 s
## in the engine's web build, 56 MB); one dab of [method footprint_spans] reaching this many rows takes about 4 s.
const MAX_CALL_ROWS := 1048576
## Squares of 64 x 64 pixels that a footprint call may cover in all: the region's, and each reaching dab's
## within the image up to the region's end (a round dab about 65,000 pixels across covers this many). A footprint
## indexes its dabs by these squares, so a call beyond this is refused before any work.
const MAX_CALL_SQUARES := 1048576
## Dabs sharing rows, summed over the rows as the square of the dabs on each: the dabs of a row that overlap are
## resolved against one another, at a cost that grows with their square, so a footprint call beyond this is
## refused before any work. Stamped dabs of radius 10, 2.5 pixels apart along one row, reach it at about 2,100
## dabs, a stroke 5,200 pixels long (about 4.5 s in the engine's web build).
const MAX_CALL_ROW_PAIRS := 134217728
## Angles within this bound go to the sine's kernels directly; beyond it they fold by whole turns first.
const NOISE_SINE_BOUND := 1647099.0

# Decimal literals in GDScript source can parse to a neighbouring double, so every constant that is not a small
# integer is decoded from its little-endian bytes; a test holds each to its C++ twin (the bounds' slack, private
# there, through the regions the stroke object answers).
static var _bits: PackedFloat64Array = (
	(
		"83c8c96d305fe43f0000000000003843" # INV_PIO2, ROUNDER
		+ "00004054fb21f93f0000601a61b4d03d0000002e8a19a33bc14920259a837b39" # PIO2_1, _2, _3, _3T
		+ "495555555555c5bfa6f810111111813fd561c119a0012abf" # S1, S2, S3
		+ "7dfeb157e31dc73eeb9c2b8ae6e55abe7cd5cf5a3ad9e53d" # S4, S5, S6
		+ "4c5555555555a53f7751c1166cc156bf9015cb19a001fa3e" # C1, C2, C3
		+ "ad529c804f7e92bec4b1b4bd9eee213ed43888bee9faa8bd" # C4, C5, C6
		+ "182d4454fb2119408195438b6ce7f33f" # WHOLE_TURN, QUICK_REJECT_DIST2
		+ "95d626e80b2e113e95d626e80b2e113e11ea2d819997713d" # FORM_MARGIN, COLUMN_MARGIN, _PER_PIXEL
		+ "a0c2ebfe4b48b439ea8ca039593e2946" # MIN_DAB_RADIUS, MAX_DAB_RADIUS
		+ "000000000000f03c0000000000007001" # FORM_ERROR_PER_MAGNITUDE, FORM_ERROR_FLOOR
		+ "000000000000b03e000000000000b03e" # SPLIT_SLACK_PER_PIXEL, DOUBLE_ROOT_SHARE
		+ "8dedb5a0f7c6b03e11ea2d819997713d" # BOUNDS_SLACK, BOUNDS_SLACK_PER_PIXEL
		+ "ec51b81e85ebf13f11ea2d819997913d" # REACH_PER_RADIUS, REACH_PER_MAGNITUDE
		+ "000000000000b03e000000000000b03e" # ROOT_SLACK_PIXELS, ROOT_SLACK_PER_PIXEL
		+ "000000000000503f" # MIN_JOINT_TURN
	).hex_decode().to_float64_array()
)

# 2/pi, and 1.5 * 2^52, whose addition rounds a double below 2^51 to an integer.
static var _INV_PIO2: float = _bits[0]
static var _ROUNDER: float = _bits[1]
# pi/2 in three short parts whose products with a quadrant count are exact, and the rest.
static var _PIO2_1: float = _bits[2]
static var _PIO2_2: float = _bits[3]
static var _PIO2_3: float = _bits[4]
static var _PIO2_3T: float = _bits[5]
# Minimax polynomials of sin and cos on [-pi/4, pi/4].
static var _S1: float = _bits[6]
static var _S2: float = _bits[7]
static var _S3: float = _bits[8]
static var _S4: float = _bits[9]
static var _S5: float = _bits[10]
static var _S6: float = _bits[11]
static var _C1: float = _bits[12]
static var _C2: float = _bits[13]
static var _C3: float = _bits[14]
static var _C4: float = _bits[15]
static var _C5: float = _bits[16]
static var _C6: float = _bits[17]
## The double nearest 2 pi.
static var WHOLE_TURN: float = _bits[18]
## Largest distance form any pixel is painted at (the largest squared edge jitter, rounded up).
static var QUICK_REJECT_DIST2: float = _bits[19]
# Headroom of a dab's solved form and of its column ends, for rounding: far below a pixel.
static var _FORM_MARGIN: float = _bits[20]
static var _COLUMN_MARGIN: float = _bits[21]
static var _COLUMN_MARGIN_PER_PIXEL: float = _bits[22]
## Radii outside this range are refused: within it every coefficient stays finite.
static var MIN_DAB_RADIUS: float = _bits[23]
static var MAX_DAB_RADIUS: float = _bits[24]
# Bounds of the rounding in comparing two forms along a row: a share of their magnitudes and a floor near 0; near a
# double root every column is compared, and a dab's columns narrowed by a neighbour's are widened by
# _SPLIT_SLACK_PIXELS and a share of their distance.
static var _FORM_ERROR_PER_MAGNITUDE: float = _bits[25]
static var _FORM_ERROR_FLOOR: float = _bits[26]
static var _SPLIT_SLACK_PER_PIXEL: float = _bits[27]
static var _DOUBLE_ROOT_SHARE: float = _bits[28]
const _SPLIT_SLACK_PIXELS := 1.0
# The line two dabs of one brush share is placed with room of this many pixels and a share of its magnitudes for
# rounding, and used only where that room is at most _MAX_PAIR_SLACK.
const _PAIR_SLACK_PIXELS := 1.0 / 1024.0
const _MAX_PAIR_SLACK := 4.0
# Overlaps of two items narrower than this many columns are compared column by column, without their zones.
const _DIRECT_SPLIT_COLUMNS := 8.0
# Headroom of a footprint element's bounds, in pixels and a share of the magnitudes, for the rounding of its records'
# own column and row ends (far below it).
static var _BOUNDS_SLACK: float = _bits[29]
static var _BOUNDS_SLACK_PER_PIXEL: float = _bits[30]
# A dab's records stay within this many of its larger radius from its centre (sqrt(1.244) is below it), plus
# _REACH_PIXELS and a share of the magnitudes for the rows, columns and column margin added for rounding.
static var _REACH_PER_RADIUS: float = _bits[31]
static var _REACH_PER_MAGNITUDE: float = _bits[32]
const _REACH_PIXELS := 3.0
# The zone round a root of two forms' difference is widened by this and a share of the root's distance and of the
# distance between the roots, for the rounding of the root itself.
static var _ROOT_SLACK_PIXELS: float = _bits[33]
static var _ROOT_SLACK_PER_PIXEL: float = _bits[34]
# Two slabs of one brush that turn by less than this (the cross product of their directions in units of the metric)
# leave the column or so they share to the row resolver.
static var _MIN_JOINT_TURN: float = _bits[35]

# Reasons for refusals the C++ has no words for, as it would word them.
const _IMAGE_TOO_SMALL := "the image must be at least 1 x 1 pixels"
const _DABS_NOT_WHOLE := "the dabs must be five doubles each (centre x, centre y, radius x, radius y, angle)"
const _POINTS_NOT_PAIRS := "the stroke's points must be x, y pairs"
const _TOO_MANY_ROWS := (
	"the dabs would reach more than 1048576 rows in one call; paint a smaller image or region, or fewer dabs"
)
const _TOO_MANY_ROW_PAIRS := (
	"the dabs would share rows too often in one call (more than 134217728 for the rows' squared counts);"
	+ " paint a smaller region, or fewer dabs"
)
const _TOO_MANY_SQUARES := (
	"the dabs and the region would cover more than 1048576 squares of 64 x 64 pixels in one call;"
	+ " paint a smaller region, or fewer or smaller dabs"
)


## The records of one elliptical dab for an image of [param width] x [param height] pixels: one per row that a
## pixel centre within the brush's reach lies on, rows top to bottom.
static func dab_spans(
	cx: float, cy: float, rx: float, ry: float, angle: float, width: int, height: int
) -> PackedFloat64Array:
	var spans := PackedFloat64Array()
	var problem := _dab_problem(cx, cy, rx, ry, angle)
	if problem.is_empty() and (width < 1 or height < 1):
		problem = _IMAGE_TOO_SMALL
	if problem.is_empty():
		# One record a row at most, and a loop over every row within reach: counted before any is made.
		if _rows_reached(cy, _reach(cx, cy, rx, ry), 0.0, float(height)) > float(MAX_CALL_ROWS):
			problem = _TOO_MANY_ROWS
	if not problem.is_empty():
		push_error(problem)
		return spans
	_append_dab_spans(cx, cy, rx, ry, angle, width, height, spans)
	return spans


## The records of several dabs painted in one call: they do not overlap, and every pixel goes to the dab whose
## distance form is least at its centre (ties to the earlier dab), the one dab that can paint it if any can.
static func footprint_spans(dabs: PackedFloat64Array, width: int, height: int) -> PackedFloat64Array:
	if width < 1 or height < 1:
		push_error(_IMAGE_TOO_SMALL)
		return PackedFloat64Array()
	return footprint_spans_in(dabs, Rect2i(0, 0, width, height))


## The records of [method footprint_spans] cut to the pixels of [param region], a rectangle within the image.
## A pixel's records depend only on the dabs that reach it, so a stroke painted one call per pointer move paints
## exactly what one call for the whole stroke paints when each call first restores the new dabs'
## [method footprint_region] to the picture before the stroke and then paints there every dab of the stroke so
## far (the dabs far from the region cost next to nothing). A region without area has no records and is no
## refusal.
static func footprint_spans_in(dabs: PackedFloat64Array, region: Rect2i) -> PackedFloat64Array:
	var problem := _dabs_problem(dabs)
	if not problem.is_empty():
		push_error(problem)
		return PackedFloat64Array()
	if region.size.x < 1 or region.size.y < 1:
		return PackedFloat64Array()
	# The canvas ends where the region does; the footprint cuts its start. A dab whose records cannot reach the
	# region has no part in it, and the others keep their order, so it is left out: a call then costs the dabs
	# near the region, not the stroke's length. The rest's work is counted before any is done.
	var region_y := float(region.position.y)
	var x_end := region.position.x + region.size.x
	var y_end := region.position.y + region.size.y
	var reaching := PackedInt32Array()
	var rows := 0.0
	var squares := 0.0
	var row_starts := PackedFloat64Array()
	var row_ends := PackedFloat64Array()
	for i in range(0, dabs.size(), DAB_FIELDS):
		if _may_reach(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], region):
			reaching.push_back(i)
			var reach := _reach(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3])
			var dab_rows := _rows_reached(dabs[i + 1], reach, region_y, float(y_end))
			if dab_rows > 0.0:
				rows += dab_rows
				var low := floorf(dabs[i + 1] - reach)
				row_starts.push_back(low if low > region_y else region_y)
				row_ends.push_back(row_starts[row_starts.size() - 1] + dab_rows)
			squares += (
				_squares_on(dabs[i] - reach, dabs[i] + reach, 0.0, float(x_end))
				* _squares_on(dabs[i + 1] - reach, dabs[i + 1] + reach, 0.0, float(y_end))
			)
	if reaching.is_empty():
		return PackedFloat64Array()
	# The squares of the region the footprint looks its dabs up in.
	squares += (
		_squares_on(float(region.position.x), float(x_end - 1), 0.0, float(x_end))
		* _squares_on(region_y, float(y_end - 1), 0.0, float(y_end))
	)
	if rows > float(MAX_CALL_ROWS):
		push_error(_TOO_MANY_ROWS)
		return PackedFloat64Array()
	if squares > float(MAX_CALL_SQUARES):
		push_error(_TOO_MANY_SQUARES)
		return PackedFloat64Array()
	if _row_pairs(row_starts, row_ends) > float(MAX_CALL_ROW_PAIRS):
		push_error(_TOO_MANY_ROW_PAIRS)
		return PackedFloat64Array()
	var footprint := _Footprint.new(x_end, y_end)
	for i in reaching:
		footprint.add_dab(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4])
	return footprint.spans_in(region)


## The smallest rectangle of the image that holds every pixel of the dabs' records; without area when they have
## none. A dab [method is_dab_valid] refuses is left out, as the C++ does, and the first is reported with
## [method @GlobalScope.push_error]; dabs reaching more than [constant MAX_CALL_ROWS] rows are refused.
static func footprint_region(dabs: PackedFloat64Array, width: int, height: int) -> Rect2i:
	var records := PackedFloat64Array()
	var problem := ""
	if dabs.size() % DAB_FIELDS != 0:
		problem = _DABS_NOT_WHOLE
	elif width < 1 or height < 1:
		problem = _IMAGE_TOO_SMALL
	if not problem.is_empty():
		push_error(problem)
		return Rect2i()
	var rows := 0.0
	for i in range(0, dabs.size(), DAB_FIELDS):
		if is_dab_valid(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4]):
			rows += _rows_reached(
				dabs[i + 1], _reach(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3]), 0.0, float(height)
			)
		elif problem.is_empty():
			problem = _dab_problem(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4])
			push_error(problem)
	if rows > float(MAX_CALL_ROWS):
		push_error(_TOO_MANY_ROWS)
		return Rect2i()
	for i in range(0, dabs.size(), DAB_FIELDS):
		if is_dab_valid(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4]):
			_append_dab_spans(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4], width, height, records)
	if records.is_empty():
		return Rect2i()
	var row_first := records[0]
	var row_last := records[0]
	var column_first := records[1]
	var column_last := records[2]
	for k in range(0, records.size(), SPAN_FIELDS):
		row_first = minf(row_first, records[k])
		row_last = maxf(row_last, records[k])
		column_first = minf(column_first, records[k + 1])
		column_last = maxf(column_last, records[k + 2])
	return Rect2i(
		int(column_first),
		int(row_first),
		int(column_last - column_first) + 1,
		int(row_last - row_first) + 1
	)


## The dabs of a stroke along [param points] (x, y pairs): centres [param spacing] pixels apart along the path,
## the first [param first_along] from its first point (0: on it; [param spacing]: a stroke that goes on from a
## dab on its first point), the leftover at each corner carried into the next segment. [param radius_scales]
## holds one scale of the radii per point, interpolated along each segment (a pen's pressure), or is empty. A
## stroke of more than [constant MAX_STROKE_DABS] centres is refused.
static func stroke_dabs(
	points: PackedFloat64Array,
	radius_scales: PackedFloat64Array,
	rx: float,
	ry: float,
	angle: float,
	spacing: float,
	first_along: float = 0.0
) -> PackedFloat64Array:
	var dabs := PackedFloat64Array()
	var problem := _stroke_problem(points, radius_scales, rx, ry, angle, spacing, first_along)
	if not problem.is_empty():
		push_error(problem)
		return dabs
	var along_start := first_along
	if along_start == 0.0:
		_append_scaled_dab(dabs, points[0], points[1], _scale_at(radius_scales, 0, 0.0), rx, ry, angle)
		along_start = spacing
	for i in range(1, points.size() / 2):
		var from_x := points[2 * i - 2]
		var from_y := points[2 * i - 1]
		var to_x := points[2 * i]
		var to_y := points[2 * i + 1]
		var length := _segment_length(from_x, from_y, to_x, to_y)
		if length == 0.0:
			continue
		# Multiples of the spacing rather than a running sum, so that long segments do not drift.
		var along := along_start
		var k := 1
		while along <= length:
			var fraction := along / length
			var scale := _scale_at(radius_scales, i - 1, fraction)
			var x := from_x + (to_x - from_x) * fraction
			var y := from_y + (to_y - from_y) * fraction
			_append_scaled_dab(dabs, x, y, scale, rx, ry, angle)
			along = along_start + float(k) * spacing
			k += 1
		along_start = along - length
	return dabs


## The records of a whole stroke painted in one call: [method stroke_dabs] as one [method footprint_spans].
static func stroke_spans(
	points: PackedFloat64Array,
	radius_scales: PackedFloat64Array,
	rx: float,
	ry: float,
	angle: float,
	spacing: float,
	width: int,
	height: int
) -> PackedFloat64Array:
	return footprint_spans(
		stroke_dabs(points, radius_scales, rx, ry, angle, spacing), width, height
	)


## Whether a dab can be turned into records: a finite centre and angle, and both radii within
## [member MIN_DAB_RADIUS] to [member MAX_DAB_RADIUS].
static func is_dab_valid(cx: float, cy: float, rx: float, ry: float, angle: float) -> bool:
	if not (is_finite(cx) and is_finite(cy) and is_finite(angle)):
		return false
	# Written so that NaN radii fail too.
	return (
		rx >= MIN_DAB_RADIUS
		and rx <= MAX_DAB_RADIUS
		and ry >= MIN_DAB_RADIUS
		and ry <= MAX_DAB_RADIUS
	)


## sin and cos of [param angle] as two doubles: the project's own, the same bits on every platform.
static func angle_sin_cos(angle: float) -> PackedFloat64Array:
	var x := angle
	if not (x >= -NOISE_SINE_BOUND and x <= NOISE_SINE_BOUND):
		x = fmod(x, WHOLE_TURN)
	var shifted := x * _INV_PIO2 + _ROUNDER
	var n := shifted - _ROUNDER
	# x - n pi/2 as a head and a tail, each step's rounding error carried.
	var r1 := x - n * _PIO2_1
	var w := n * _PIO2_2
	var r2 := r1 - w
	var e2 := (r1 - r2) - w
	w = n * _PIO2_3
	var r3 := r2 - w
	var e3 := (r2 - r3) - w
	var tail := (n * _PIO2_3T - e3) - e2
	var y := r3 - tail
	var y_tail := (r3 - y) - tail

	var z := y * y
	var z2 := z * z
	var sin_poly := (_S2 + z * (_S3 + z * _S4)) + (z * z2) * (_S5 + z * _S6)
	var cube := z * y
	var sine := y - ((z * (0.5 * y_tail - cube * sin_poly) - y_tail) - cube * _S1)
	var cos_poly := z * (_C1 + z * (_C2 + z * _C3)) + (z2 * z2) * (_C4 + z * (_C5 + z * _C6))
	var half_z := 0.5 * z
	var head := 1.0 - half_z
	var cosine := head + (((1.0 - head) - half_z) + (z * cos_poly - y * y_tail))

	var quadrant := int(n)
	var sin_value := cosine if quadrant & 1 else sine
	var cos_value := sine if quadrant & 1 else cosine
	if quadrant & 2:
		sin_value = -sin_value
	if (quadrant + 1) & 2:
		cos_value = -cos_value
	return PackedFloat64Array([sin_value, cos_value])


static func _append_dab_spans(
	cx: float,
	cy: float,
	rx: float,
	ry: float,
	angle: float,
	width: int,
	height: int,
	spans: PackedFloat64Array
) -> void:
	var sin_cos := angle_sin_cos(angle)
	var s := sin_cos[0]
	var c := sin_cos[1]
	var sin2 := s * s
	var cos2 := c * c
	var rx2 := rx * rx
	var ry2 := ry * ry
	var quad_a := cos2 / rx2 + sin2 / ry2
	var inverse_radius_difference := 1.0 / rx2 - 1.0 / ry2
	var quad_c_per_v2 := sin2 / rx2 + cos2 / ry2
	# quad_b^2 - quad_a quad_c is exactly -v^2 / (rx^2 ry^2): this avoids the cancellation of two large products.
	var inverse_radius_product := (1.0 / rx2) * (1.0 / ry2)

	var half_height := sqrt(QUICK_REJECT_DIST2 * (rx2 * sin2 + ry2 * cos2))
	# Clamped by comparison, as in C++, so that even the sign of a zero agrees.
	var row := floorf((cy - 0.5) - half_height) - 1.0
	if row < 0.0:
		row = 0.0
	var row_last := ceilf((cy - 0.5) + half_height) + 1.0
	if row_last > float(height) - 1.0:
		row_last = float(height) - 1.0
	var column_last_on_canvas := float(width) - 1.0

	while row <= row_last:
		var v := (row + 0.5) - cy
		var quad_b := ((v * s) * c) * inverse_radius_difference
		var quad_c := (v * v) * quad_c_per_v2
		var limit := QUICK_REJECT_DIST2 + _FORM_MARGIN * (1.0 + quad_c)
		var discriminant := quad_a * limit - (v * v) * inverse_radius_product
		if discriminant >= 0.0:
			var t_middle := -quad_b / quad_a
			var t_half_width := sqrt(discriminant) / quad_a
			var column_margin := (
				_COLUMN_MARGIN + (absf(cx) + absf(t_middle) + t_half_width) * _COLUMN_MARGIN_PER_PIXEL
			)
			var x_first := ceilf(((cx - 0.5) + (t_middle - t_half_width)) - column_margin)
			if x_first < 0.0:
				x_first = 0.0
			var x_last := floorf(((cx - 0.5) + (t_middle + t_half_width)) + column_margin)
			if x_last > column_last_on_canvas:
				x_last = column_last_on_canvas
			if x_first <= x_last:
				spans.push_back(row)
				spans.push_back(x_first)
				spans.push_back(x_last)
				spans.push_back(quad_a)
				spans.push_back(quad_b)
				spans.push_back(quad_c)
				spans.push_back(cx)
		row += 1.0


# How far from its centre a dab's records may lie, in rows and columns.
static func _reach(cx: float, cy: float, rx: float, ry: float) -> float:
	var radius := rx if rx > ry else ry
	return radius * _REACH_PER_RADIUS + _REACH_PIXELS + (absf(cx) + absf(cy) + radius) * _REACH_PER_MAGNITUDE


# The rows from first to end - 1 within reach of a dab centred on row cy (as doubles: a reach may be 1e30).
static func _rows_reached(cy: float, reach: float, first: float, end: float) -> float:
	var low := floorf(cy - reach)
	if low < first:
		low = first
	var high := ceilf(cy + reach)
	if high > end - 1.0:
		high = end - 1.0
	return high - low + 1.0 if high >= low else 0.0


# The sum over the rows of the square of the number of dabs on each, for dabs on rows start to end - 1: the
# dabs of a row that overlap are resolved against one another, at a cost that grows with their square.
static func _row_pairs(starts: PackedFloat64Array, ends: PackedFloat64Array) -> float:
	starts.sort()
	ends.sort()
	var pairs := 0.0
	var on_row := 0.0
	var at := 0.0
	var s := 0
	var e := 0
	while e < ends.size():
		var next := ends[e]
		if s < starts.size() and starts[s] < next:
			next = starts[s]
		pairs += (on_row * on_row) * (next - at)
		at = next
		while s < starts.size() and starts[s] == at:
			on_row += 1.0
			s += 1
		while e < ends.size() and ends[e] == at:
			on_row -= 1.0
			e += 1
	return pairs


# The footprint's squares that low to high, cut to first to end - 1, meets along one axis.
static func _squares_on(low: float, high: float, first: float, end: float) -> float:
	var cut_low := floorf(low)
	if cut_low < first:
		cut_low = first
	var cut_high := ceilf(high)
	if cut_high > end - 1.0:
		cut_high = end - 1.0
	if not (cut_high >= cut_low):
		return 0.0
	var tile := float(_Footprint.TILE)
	return floorf(cut_high / tile) - floorf(cut_low / tile) + 1.0


# Why a dab cannot be turned into records, in validate_dab's words, or an empty string.
static func _dab_problem(cx: float, cy: float, rx: float, ry: float, angle: float) -> String:
	if not is_finite(cx) or not is_finite(cy):
		return "the dab centre must be finite"
	if not is_finite(angle):
		return "the dab angle must be finite"
	# Written so that NaN fails too.
	var radius_x_usable := rx >= MIN_DAB_RADIUS and rx <= MAX_DAB_RADIUS
	var radius_y_usable := ry >= MIN_DAB_RADIUS and ry <= MAX_DAB_RADIUS
	if not radius_x_usable or not radius_y_usable:
		return "the dab radii must lie between 1e-30 and 1e30 pixels (greater than 0, finite)"
	return ""


# Why a flat array of dabs cannot be painted, or an empty string.
static func _dabs_problem(dabs: PackedFloat64Array) -> String:
	if dabs.size() % DAB_FIELDS != 0:
		return _DABS_NOT_WHOLE
	for i in range(0, dabs.size(), DAB_FIELDS):
		# The question first, as a reason costs a string per dab.
		if not is_dab_valid(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4]):
			return _dab_problem(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4])
	return ""


# Whether a dab's records could reach into the region; false only where they certainly do not.
static func _may_reach(cx: float, cy: float, rx: float, ry: float, region: Rect2i) -> bool:
	var reach := _reach(cx, cy, rx, ry)
	return (
		cx + reach >= float(region.position.x)
		and cx - reach <= float(region.position.x) + float(region.size.x)
		and cy + reach >= float(region.position.y)
		and cy - reach <= float(region.position.y) + float(region.size.y)
	)


# Why a stroke's dabs cannot be laid out, in validate_scaled_stroke's words and order, or an empty string.
static func _stroke_problem(
	points: PackedFloat64Array,
	radius_scales: PackedFloat64Array,
	rx: float,
	ry: float,
	angle: float,
	spacing: float,
	first_along: float
) -> String:
	var point_count := points.size() / 2
	if points.size() % 2 != 0:
		return _POINTS_NOT_PAIRS
	if point_count < 1:
		return "a stroke needs at least one point"
	for value in points:
		if not is_finite(value):
			return "the stroke's points must be finite"
	if not (spacing > 0.0) or not is_finite(spacing):
		return "the stroke spacing must be finite and greater than 0"
	if not (first_along >= 0.0) or not is_finite(first_along):
		return "the distance to the stroke's first dab must be finite and 0 or more"
	var total_length := 0.0
	for i in range(1, point_count):
		total_length += _segment_length(
			points[2 * i - 2], points[2 * i - 1], points[2 * i], points[2 * i + 1]
		)
	# Also catches a length that overflowed to infinity.
	if not (total_length / spacing < float(MAX_STROKE_DABS)):
		return "the stroke would need too many dabs; use a larger spacing"
	if not radius_scales.is_empty() and radius_scales.size() != point_count:
		return "a stroke takes one radius scale per point, or none"
	for i in point_count:
		var scale := 1.0 if radius_scales.is_empty() else radius_scales[i]
		if not (scale > 0.0) or not is_finite(scale):
			return "the stroke's radius scales must be finite and greater than 0"
		# Scales in between lie between these, so every dab of the stroke is valid too.
		var problem := _dab_problem(points[2 * i], points[2 * i + 1], rx * scale, ry * scale, angle)
		if not problem.is_empty():
			return problem
	return ""


static func _segment_length(from_x: float, from_y: float, to_x: float, to_y: float) -> float:
	var dx := to_x - from_x
	var dy := to_y - from_y
	return sqrt(dx * dx + dy * dy)


# The scale at a fraction of segment i, kept between the segment's two scales so that rounding cannot carry it
# past a radius limit that both ends respect.
static func _scale_at(radius_scales: PackedFloat64Array, i: int, fraction: float) -> float:
	if radius_scales.is_empty():
		return 1.0
	if i + 1 >= radius_scales.size():
		return radius_scales[i]
	var from := radius_scales[i]
	var to := radius_scales[i + 1]
	var scale := from + (to - from) * fraction
	var low := from if from < to else to
	var high := to if from < to else from
	if not (scale >= low):
		return low
	return high if scale > high else scale


static func _append_scaled_dab(
	dabs: PackedFloat64Array,
	x: float,
	y: float,
	scale: float,
	rx: float,
	ry: float,
	angle: float
) -> void:
	dabs.append_array(PackedFloat64Array([x, y, rx * scale, ry * scale, angle]))


# The footprint of elements painted in one call, the twin of the tools library's Footprint (stroke_footprint.h) and
# its row resolver (row_envelope.h): dabs, and the points and slabs of path strokes. Every pixel goes to the element
# whose evaluated form is least there, ties to the earlier one. DaubwellStroke builds its strokes in one, so the
# resolver is written once; the operations, their order and every comparison are the C++'s, since a record must
# come out the same bits.
class _Footprint:
	extends RefCounted

	const KIND_DAB := 0
	const KIND_PATH_POINT := 1
	const KIND_SLAB := 2
	# Doubles per element, all elements in one flat array (a field is one index away, and a stroke of 100,000
	# points makes no objects): kind, bounds of its records, the slabs before and after a path point (a slab's
	# joints at its start and end), then a dab's row coefficients or a slab's segment and line form.
	const STRIDE := 19
	const E_KIND := 0
	const E_ROW_FIRST := 1
	const E_ROW_LAST := 2
	const E_COLUMN_FIRST := 3
	const E_COLUMN_LAST := 4
	const E_SLAB_BEFORE := 5
	const E_SLAB_AFTER := 6
	# Dabs and path points.
	const E_CENTER_X := 7
	const E_CENTER_Y := 8
	const E_SIN := 9
	const E_COS := 10
	const E_QUAD_A := 11
	const E_INVERSE_RADIUS_DIFFERENCE := 12
	const E_QUAD_C_PER_V2 := 13
	const E_INVERSE_RADIUS_PRODUCT := 14
	# Dabs of the same brush as the dab before (Footprint::pair_with_dab_before): 1 where this dab's side of the
	# line they share is the right, -1 the left, 0 without one; on row y, beyond column bound + slope y, this dab
	# (the earlier bound) or the one before (the later bound) is certainly nearer.
	const E_PAIR := 15
	const E_PAIR_SLOPE := 16
	const E_PAIR_EARLIER_BOUND := 17
	const E_PAIR_LATER_BOUND := 18
	# Slabs (E_QUAD_A shared: the line form's quad_a).
	const E_FROM_X := 7
	const E_FROM_Y := 8
	const E_DELTA_X := 9
	const E_DELTA_Y := 10
	const E_METRIC_DELTA_X := 12
	const E_METRIC_DELTA_Y := 13
	const E_DELTA_FORM := 14
	const E_LINE_SCALE := 15
	const E_LINE_SCALE_DELTA_Y := 16
	const E_REACH := 17
	# Doubles per row slice, an element's candidate columns on a row and its record there: row, element, first, last,
	# quad_a, quad_b, quad_c, center_x. The resolver's items are slices; per run: first, last, item.
	const SLICE_FIELDS := 8
	const S_ELEMENT := 1
	const S_FIRST := 2
	const S_LAST := 3
	const S_QUAD_A := 4
	const S_QUAD_B := 5
	const S_QUAD_C := 6
	const S_CENTER_X := 7
	const RUN_FIELDS := 3
	# Doubles per joint, where two slabs of one brush meet at a corner: its point, the bisector's direction
	# b = e_before - e_after for the two segments' directions in units of the metric, the turn's sign (that of
	# cross(e_before, e_after)) and the two slabs.
	const JOINT_FIELDS := 7
	const J_X := 0
	const J_Y := 1
	const J_BISECTOR_X := 2
	const J_BISECTOR_Y := 3
	const J_TURN := 4
	const J_SLAB_BEFORE := 5
	const J_SLAB_AFTER := 6
	# The bounds of an element's records are taken at this level, above the reject level and its margins.
	const BOUNDS_LEVEL := 1.25
	# Side of the squares by which elements are indexed, so that a region costs the elements near it.
	const TILE := 64
	# The slices kept for later regions are dropped, all at once, beyond this many doubles (16 MiB).
	const MAX_KEPT_DOUBLES := 2097152

	var canvas_width: int
	var canvas_height: int
	var _tiles_across: int
	var _elements := PackedFloat64Array()
	var _kinds := PackedByteArray()
	var _count := 0
	var _tiles: Dictionary[int, PackedInt32Array] = {}
	var _joints := PackedFloat64Array()
	# Whether spans_in keeps each element's slices for later regions (a stroke painted move by move).
	var keeps_slices := false
	var _kept_slices: Dictionary[int, PackedFloat64Array] = {}
	var _kept_starts: Dictionary[int, PackedInt32Array] = {}
	var _kept_doubles := 0
	# The resolver's buffers: the slices of a region (its items), the runs of a cluster and the records.
	var _items := PackedFloat64Array()
	var _runs := PackedFloat64Array()
	var _next := PackedFloat64Array()
	var _spans := PackedFloat64Array()
	# The resolver's constants, read per split: a member is quicker to reach than another class's static.
	var _error_per_magnitude: float = DaubwellSpans._FORM_ERROR_PER_MAGNITUDE
	var _error_floor: float = DaubwellSpans._FORM_ERROR_FLOOR
	var _double_root_share: float = DaubwellSpans._DOUBLE_ROOT_SHARE
	var _root_slack_pixels: float = DaubwellSpans._ROOT_SLACK_PIXELS
	var _root_slack_per_pixel: float = DaubwellSpans._ROOT_SLACK_PER_PIXEL

	func _init(width: int, height: int) -> void:
		canvas_width = width
		canvas_height = height
		# Truncating, as the C++ integer division.
		_tiles_across = (width + TILE - 1) / TILE

	func size() -> int:
		return _count

	# A new element's slot, its fields zero.
	func _new_element(kind: int) -> int:
		var base := _count * STRIDE
		_elements.resize(base + STRIDE) # new doubles are zeros
		_elements[base + E_KIND] = float(kind)
		_elements[base + E_SLAB_BEFORE] = -1.0
		_elements[base + E_SLAB_AFTER] = -1.0
		_kinds.push_back(kind)
		_count += 1
		return base

	# The row coefficients of a dab (DabRows).
	func _set_dab_rows(base: int, cx: float, cy: float, rx: float, ry: float, angle: float) -> void:
		var sin_cos := DaubwellSpans.angle_sin_cos(angle)
		var s := sin_cos[0]
		var c := sin_cos[1]
		var sin2 := s * s
		var cos2 := c * c
		var rx2 := rx * rx
		var ry2 := ry * ry
		_elements[base + E_CENTER_X] = cx
		_elements[base + E_CENTER_Y] = cy
		_elements[base + E_SIN] = s
		_elements[base + E_COS] = c
		_elements[base + E_QUAD_A] = cos2 / rx2 + sin2 / ry2
		_elements[base + E_INVERSE_RADIUS_DIFFERENCE] = 1.0 / rx2 - 1.0 / ry2
		_elements[base + E_QUAD_C_PER_V2] = sin2 / rx2 + cos2 / ry2
		_elements[base + E_INVERSE_RADIUS_PRODUCT] = (1.0 / rx2) * (1.0 / ry2)

	# Appends a dab that competes with the other dabs wherever it reaches; answers the part of the canvas it may
	# reach.
	func add_dab(cx: float, cy: float, rx: float, ry: float, angle: float) -> Rect2i:
		var base := _new_element(KIND_DAB)
		_set_dab_rows(base, cx, cy, rx, ry, angle)
		_bound_point(base)
		_pair_with_dab_before(base)
		_forget_slices(_count - 2) # the dab before is cut by the line the two share
		return _index(_count - 1)

	# The line the dab at base shares with the dab before, where both have one brush: their forms' difference is
	# linear in the pixel, -2 m (p - mid) for m = M (c_later - c_earlier) and mid the centres' midpoint, so the later
	# dab is certainly nearer where m (p - mid) exceeds the error of both forms (twice, for the rounding of what
	# follows), the earlier one where it is below minus that.
	func _pair_with_dab_before(base: int) -> void:
		if base == 0 or _kinds[base / STRIDE - 1] != KIND_DAB:
			return
		var before := base - STRIDE
		var elements := _elements
		var quad_a := elements[base + E_QUAD_A]
		var s := elements[base + E_SIN]
		var c := elements[base + E_COS]
		var inverse_radius_difference := elements[base + E_INVERSE_RADIUS_DIFFERENCE]
		var quad_c_per_v2 := elements[base + E_QUAD_C_PER_V2]
		if not (
			quad_a == elements[before + E_QUAD_A]
			and s == elements[before + E_SIN]
			and c == elements[before + E_COS]
			and inverse_radius_difference == elements[before + E_INVERSE_RADIUS_DIFFERENCE]
			and quad_c_per_v2 == elements[before + E_QUAD_C_PER_V2]
		):
			return
		var metric_b := (s * c) * inverse_radius_difference
		var center_x := elements[base + E_CENTER_X]
		var center_y := elements[base + E_CENTER_Y]
		var before_x := elements[before + E_CENTER_X]
		var before_y := elements[before + E_CENTER_Y]
		var delta_x := center_x - before_x
		var delta_y := center_y - before_y
		var m_x := quad_a * delta_x + metric_b * delta_y
		var m_y := metric_b * delta_x + quad_c_per_v2 * delta_y
		var m_x_scale := absf(quad_a * delta_x) + absf(metric_b * delta_y)
		var m_y_scale := absf(metric_b * delta_x) + absf(quad_c_per_v2 * delta_y)
		if not (absf(m_x) >= DaubwellSpans._DOUBLE_ROOT_SHARE * m_x_scale and m_x != 0.0):
			return # the line runs along the rows, or cannot be told from them: the row resolver narrows them
		# The largest offsets from either centre of the pixels either dab covers, and the forms' magnitudes there.
		var reach_x := maxf(
			_largest_offset(center_x, elements[base + E_COLUMN_FIRST], elements[base + E_COLUMN_LAST]),
			_largest_offset(before_x, elements[before + E_COLUMN_FIRST], elements[before + E_COLUMN_LAST])
		) + absf(delta_x)
		var reach_y := maxf(
			_largest_offset(center_y, elements[base + E_ROW_FIRST], elements[base + E_ROW_LAST]),
			_largest_offset(before_y, elements[before + E_ROW_FIRST], elements[before + E_ROW_LAST])
		) + absf(delta_y)
		var magnitude := (
			(quad_a * reach_x + 2.0 * absf(metric_b) * reach_y) * reach_x + quad_c_per_v2 * reach_y * reach_y
		)
		var error := 2.0 * (
			DaubwellSpans._FORM_ERROR_PER_MAGNITUDE * (magnitude + magnitude) + DaubwellSpans._FORM_ERROR_FLOOR
		)
		var mid_x := 0.5 * (before_x + center_x)
		var mid_y := 0.5 * (before_y + center_y)
		# m_x (x + 0.5 - mid_x) + m_y (y + 0.5 - mid_y) = +-error at column x = start + slope y, give or take the
		# rounding of it all: a share of the magnitudes, far below _PAIR_SLACK_PIXELS.
		var row_term := m_y * (0.5 - mid_y)
		var slope := -(m_y / m_x)
		var later_nearer := (mid_x - 0.5) + (error - row_term) / m_x
		var earlier_nearer := (mid_x - 0.5) + (-error - row_term) / m_x
		var rows_reach := maxf(
			maxf(absf(elements[base + E_ROW_FIRST]), absf(elements[base + E_ROW_LAST])),
			maxf(absf(elements[before + E_ROW_FIRST]), absf(elements[before + E_ROW_LAST]))
		) + 1.0
		var slack := DaubwellSpans._PAIR_SLACK_PIXELS + (
			(
				((absf(mid_x) + absf(later_nearer)) + absf(earlier_nearer))
				+ absf(slope) * rows_reach
				+ (m_y_scale / absf(m_x)) * reach_y
			)
			* DaubwellSpans._SPLIT_SLACK_PER_PIXEL
		)
		if not (slack <= DaubwellSpans._MAX_PAIR_SLACK):
			return
		var rightward := m_x > 0.0
		_elements[base + E_PAIR] = 1.0 if rightward else -1.0
		_elements[base + E_PAIR_SLOPE] = slope
		_elements[base + E_PAIR_EARLIER_BOUND] = later_nearer + slack if rightward else later_nearer - slack
		_elements[base + E_PAIR_LATER_BOUND] = earlier_nearer - slack if rightward else earlier_nearer + slack

	# The larger distance from center to the near edge of first or the far edge of last.
	static func _largest_offset(center: float, first: float, last: float) -> float:
		var low := center - first
		var high := (last + 1.0) - center
		return low if low > high else high

	# Appends a path stroke's dab at a point of its path, the end of the slab element slab_before (or -1).
	func add_path_point(cx: float, cy: float, rx: float, ry: float, angle: float, slab_before: int) -> Rect2i:
		var base := _new_element(KIND_PATH_POINT)
		_set_dab_rows(base, cx, cy, rx, ry, angle)
		_elements[base + E_SLAB_BEFORE] = float(slab_before)
		_bound_point(base)
		return _index(_count - 1)

	# The bounds of a dab's or path point's ellipse at BOUNDS_LEVEL beyond the perpendiculars of the point's slabs:
	# its extreme points there, the ends of the perpendiculars' chords that lie beyond the other one, and the centre.
	func _bound_point(base: int) -> void:
		var quad_a := _elements[base + E_QUAD_A]
		var quad_c_per_v2 := _elements[base + E_QUAD_C_PER_V2]
		var metric_b := (
			(_elements[base + E_SIN] * _elements[base + E_COS]) * _elements[base + E_INVERSE_RADIUS_DIFFERENCE]
		)
		var det := _elements[base + E_INVERSE_RADIUS_PRODUCT]
		var across_x := sqrt(BOUNDS_LEVEL * (quad_c_per_v2 / det))
		var across_y := sqrt(BOUNDS_LEVEL * (quad_a / det))
		var slab_before := int(_elements[base + E_SLAB_BEFORE])
		var slab_after := int(_elements[base + E_SLAB_AFTER])
		if slab_before < 0 and slab_after < 0:
			# The whole ellipse (a dab, or a point without a slab yet): its four extreme points, taken in the same
			# order, all kept.
			var x_low := 0.0
			var x_high := 0.0
			var y_low := 0.0
			var y_high := 0.0
			var extremes_x := across_x
			var extremes_y := (-metric_b / quad_c_per_v2) * across_x
			for c in 4:
				if c == 1:
					extremes_x = -across_x
					extremes_y = (metric_b / quad_c_per_v2) * across_x
				elif c == 2:
					extremes_x = (-metric_b / quad_a) * across_y
					extremes_y = across_y
				elif c == 3:
					extremes_x = (metric_b / quad_a) * across_y
					extremes_y = -across_y
				if extremes_x < x_low:
					x_low = extremes_x
				if extremes_x > x_high:
					x_high = extremes_x
				if extremes_y < y_low:
					y_low = extremes_y
				if extremes_y > y_high:
					y_high = extremes_y
			_centres_within(base + E_COLUMN_FIRST, _elements[base + E_CENTER_X], x_low, x_high)
			_centres_within(base + E_ROW_FIRST, _elements[base + E_CENTER_Y], y_low, y_high)
			return
		var candidates := PackedFloat64Array([
			0.0, 0.0,
			across_x, (-metric_b / quad_c_per_v2) * across_x,
			-across_x, (metric_b / quad_c_per_v2) * across_x,
			(-metric_b / quad_a) * across_y, across_y,
			(metric_b / quad_a) * across_y, -across_y,
		])
		# (M d) of the slab before, which the point keeps ahead of, and of the slab after, which it keeps behind.
		var normals := PackedFloat64Array([0.0, 0.0, 0.0, 0.0])
		var has_slab: Array[bool] = [slab_before >= 0, slab_after >= 0]
		for side in 2:
			if not has_slab[side]:
				continue
			var slab := (slab_before if side == 0 else slab_after) * STRIDE
			var normal_x := _elements[slab + E_METRIC_DELTA_X]
			var normal_y := _elements[slab + E_METRIC_DELTA_Y]
			normals[2 * side] = normal_x
			normals[2 * side + 1] = normal_y
			# Along the perpendicular, (gy, -gx) for g = M d, to the ellipse.
			var chord_x := normal_y
			var chord_y := -normal_x
			var chord_form := (
				(quad_a * chord_x + (metric_b + metric_b) * chord_y) * chord_x + (quad_c_per_v2 * chord_y) * chord_y
			)
			var reach := sqrt(BOUNDS_LEVEL / chord_form)
			candidates.append_array(PackedFloat64Array([
				chord_x * reach, chord_y * reach, -chord_x * reach, -chord_y * reach
			]))
		var tolerance_share := DaubwellSpans._FORM_MARGIN
		var low_x := 0.0
		var high_x := 0.0
		var low_y := 0.0
		var high_y := 0.0
		for c in range(1, candidates.size() / 2):
			var x := candidates[2 * c]
			var y := candidates[2 * c + 1]
			# A chord's ends lie on their own perpendicular; within rounding of the other one, they count as beyond it.
			var kept := true
			for side in 2:
				if not has_slab[side]:
					continue
				var normal_x := normals[2 * side]
				var normal_y := normals[2 * side + 1]
				var along := x * normal_x + y * normal_y
				var tolerance := tolerance_share * (absf(x * normal_x) + absf(y * normal_y))
				kept = kept and (along >= -tolerance if side == 0 else along <= tolerance)
			if not kept:
				continue
			if x < low_x:
				low_x = x
			if x > high_x:
				high_x = x
			if y < low_y:
				low_y = y
			if y > high_y:
				high_y = y
		_centres_within(base + E_COLUMN_FIRST, _elements[base + E_CENTER_X], low_x, high_x)
		_centres_within(base + E_ROW_FIRST, _elements[base + E_CENTER_Y], low_y, high_y)

	# Stores at slot and the next the whole columns (or rows) whose centres lie within low to high of center.
	func _centres_within(slot: int, center: float, low: float, high: float) -> void:
		var slack := (
			DaubwellSpans._BOUNDS_SLACK
			+ (absf(center) + absf(low) + absf(high)) * DaubwellSpans._BOUNDS_SLACK_PER_PIXEL
		)
		_elements[slot] = ceilf(((center - 0.5) + low) - slack)
		_elements[slot + 1] = floorf(((center - 0.5) + high) + slack)

	# Appends the slab of the segment from (from_x, from_y) to (to_x, to_y), not equal, for the brush of radii rx,
	# ry and angle.
	func add_slab(
		from_x: float, from_y: float, to_x: float, to_y: float, rx: float, ry: float, angle: float
	) -> Rect2i:
		var base := _new_element(KIND_SLAB)
		# The brush metric M = [[A, B], [B, C]]: a dab's form is u M u for the offset u from its centre.
		var sin_cos := DaubwellSpans.angle_sin_cos(angle)
		var s := sin_cos[0]
		var c := sin_cos[1]
		var sin2 := s * s
		var cos2 := c * c
		var rx2 := rx * rx
		var ry2 := ry * ry
		var metric_a := cos2 / rx2 + sin2 / ry2
		var metric_b := (s * c) * (1.0 / rx2 - 1.0 / ry2)
		var metric_c := sin2 / rx2 + cos2 / ry2
		var inverse_radius_product := (1.0 / rx2) * (1.0 / ry2)
		var delta_x := to_x - from_x
		var delta_y := to_y - from_y
		var metric_delta_x := metric_a * delta_x + metric_b * delta_y
		var metric_delta_y := metric_b * delta_x + metric_c * delta_y
		var delta_form := delta_x * metric_delta_x + delta_y * metric_delta_y
		# The squared distance to the line in the metric is det M cross(u, d)^2 / d M d, det M = 1/(rx^2 ry^2).
		var line_scale := inverse_radius_product / delta_form
		var line_scale_delta_y := line_scale * delta_y
		_elements[base + E_FROM_X] = from_x
		_elements[base + E_FROM_Y] = from_y
		_elements[base + E_DELTA_X] = delta_x
		_elements[base + E_DELTA_Y] = delta_y
		_elements[base + E_METRIC_DELTA_X] = metric_delta_x
		_elements[base + E_METRIC_DELTA_Y] = metric_delta_y
		_elements[base + E_DELTA_FORM] = delta_form
		_elements[base + E_LINE_SCALE] = line_scale
		_elements[base + E_LINE_SCALE_DELTA_Y] = line_scale_delta_y
		_elements[base + E_QUAD_A] = line_scale_delta_y * delta_y
		_elements[base + E_REACH] = sqrt(
			(DaubwellSpans.QUICK_REJECT_DIST2 + DaubwellSpans._FORM_MARGIN) / line_scale
		)
		# The bounds of the parallelogram between the perpendiculars where the line form reaches BOUNDS_LEVEL: the
		# two ends moved either way along the perpendicular, (gy, -gx) for g = M d, by the reach.
		var across := sqrt(BOUNDS_LEVEL / line_scale) / delta_form
		var offset_x := absf(metric_delta_y * across)
		var offset_y := absf(metric_delta_x * across)
		var low_x := from_x if from_x < to_x else to_x
		var high_x := to_x if from_x < to_x else from_x
		var low_y := from_y if from_y < to_y else to_y
		var high_y := to_y if from_y < to_y else from_y
		_centres_within(base + E_COLUMN_FIRST, low_x, -offset_x, (high_x - low_x) + offset_x)
		_centres_within(base + E_ROW_FIRST, low_y, -offset_y, (high_y - low_y) + offset_y)
		return _index(_count - 1)

	# The path point element point is where the slab element slab starts: the point keeps to its side of the slab.
	func start_slab_at(point: int, slab: int) -> void:
		_forget_slices(point)
		# The point now keeps to a wedge: its bounds shrink to it (its squares in the index stay, a few too many).
		_elements[point * STRIDE + E_SLAB_AFTER] = float(slab)
		_bound_point(point * STRIDE)

	# The slab element after starts where before ends, with the same brush, turning: the two share the pixels on the
	# inside of the corner, where both are the nearest segment's slab, along their bisector, the pixels equally far
	# from both lines. Elsewhere a turn leaves them apart.
	func join_slabs(before: int, after: int) -> void:
		_forget_slices(before)
		_forget_slices(after)
		var before_base := before * STRIDE
		var after_base := after * STRIDE
		# The directions in units of the metric: the bisector of the two lines through the corner, inside it.
		var before_length := sqrt(_elements[before_base + E_DELTA_FORM])
		var after_length := sqrt(_elements[after_base + E_DELTA_FORM])
		var before_x := _elements[before_base + E_DELTA_X] / before_length
		var before_y := _elements[before_base + E_DELTA_Y] / before_length
		var after_x := _elements[after_base + E_DELTA_X] / after_length
		var after_y := _elements[after_base + E_DELTA_Y] / after_length
		var turn := before_x * after_y - before_y * after_x
		# Hardly a turn: the two overlap by a column or so, which the row resolver settles.
		if not (absf(turn) > DaubwellSpans._MIN_JOINT_TURN):
			return
		var joint := _joints.size() / JOINT_FIELDS
		_joints.append_array(PackedFloat64Array([
			_elements[after_base + E_FROM_X],
			_elements[after_base + E_FROM_Y],
			before_x - after_x,
			before_y - after_y,
			1.0 if turn > 0.0 else -1.0,
			float(before),
			float(after),
		]))
		_elements[before_base + E_SLAB_AFTER] = float(joint)
		_elements[after_base + E_SLAB_BEFORE] = float(joint)

	# Files the element under the squares its bounds meet on the canvas; answers those bounds on the canvas.
	func _index(element: int) -> Rect2i:
		var base := element * STRIDE
		var element_row_first := _elements[base + E_ROW_FIRST]
		var element_row_last := _elements[base + E_ROW_LAST]
		var element_column_first := _elements[base + E_COLUMN_FIRST]
		var element_column_last := _elements[base + E_COLUMN_LAST]
		var last_column := float(canvas_width) - 1.0
		var last_row := float(canvas_height) - 1.0
		if not (
			element_column_last >= 0.0
			and element_row_last >= 0.0
			and element_column_first <= last_column
			and element_row_first <= last_row
		):
			return Rect2i()
		var column_first := int(element_column_first) if element_column_first > 0.0 else 0
		var column_last := int(element_column_last) if element_column_last < last_column else canvas_width - 1
		var row_first := int(element_row_first) if element_row_first > 0.0 else 0
		var row_last := int(element_row_last) if element_row_last < last_row else canvas_height - 1
		for tile_row in range(row_first / TILE, row_last / TILE + 1):
			for tile_column in range(column_first / TILE, column_last / TILE + 1):
				var key := tile_row * _tiles_across + tile_column
				if _tiles.has(key):
					_tiles[key].push_back(element)
				else:
					_tiles[key] = PackedInt32Array([element])
		return Rect2i(column_first, row_first, column_last - column_first + 1, row_last - row_first + 1)

	# The records of every element in region, cut to the canvas: rows top to bottom, runs left to right, every
	# pixel to the element of least form, one record per run of neighbouring pixels of one element.
	func spans_in(region: Rect2i) -> PackedFloat64Array:
		var x := maxi(region.position.x, 0)
		var y := maxi(region.position.y, 0)
		var x_end := mini(region.position.x + region.size.x, canvas_width)
		var y_end := mini(region.position.y + region.size.y, canvas_height)
		if x >= x_end or y >= y_end:
			return PackedFloat64Array()
		var region_x := float(x)
		var region_last_x := float(x_end - 1)
		var region_y := float(y)
		var region_last_y := float(y_end - 1)

		# The elements whose bounds may meet the region, in footprint order.
		var candidates := PackedInt32Array()
		for tile_row in range(y / TILE, (y_end - 1) / TILE + 1):
			for tile_column in range(x / TILE, (x_end - 1) / TILE + 1):
				var key := tile_row * _tiles_across + tile_column
				if _tiles.has(key):
					candidates.append_array(_tiles[key])
		candidates.sort()

		# Every element's columns on every row of the region, element by element.
		var elements := _elements
		var slices := PackedFloat64Array()
		var previous := -1
		for element in candidates:
			if element == previous:
				continue
			previous = element
			var base := element * STRIDE
			if elements[base + E_COLUMN_LAST] < region_x or elements[base + E_COLUMN_FIRST] > region_last_x:
				continue # in a square the region meets, but beside it
			var row := elements[base + E_ROW_FIRST]
			if not (row > region_y):
				row = region_y
			var row_last := elements[base + E_ROW_LAST]
			if not (row_last < region_last_y):
				row_last = region_last_y
			if keeps_slices:
				_append_kept_slices(element, row, row_last, region_x, region_last_x, slices)
			else:
				_append_element_slices(element, row, row_last, region_x, region_last_x, slices)
		var slice_count := slices.size() / SLICE_FIELDS

		# By row, within a row in footprint order.
		# The slices become the resolver's items, narrowed in place: only this buffer refers to them then.
		_items = slices
		slices = PackedFloat64Array()
		var rows := y_end - y
		var row_starts := PackedInt32Array()
		row_starts.resize(rows + 1)
		row_starts.fill(0)
		for i in slice_count:
			row_starts[int(_items[i * SLICE_FIELDS] - region_y) + 1] += 1
		for r in range(1, rows + 1):
			row_starts[r] += row_starts[r - 1]
		var placed := row_starts.duplicate()
		var order := PackedInt32Array()
		order.resize(slice_count)
		for i in slice_count:
			var slot := int(_items[i * SLICE_FIELDS] - region_y)
			order[placed[slot]] = i
			placed[slot] += 1

		var error_per_magnitude := DaubwellSpans._FORM_ERROR_PER_MAGNITUDE
		var error_floor := DaubwellSpans._FORM_ERROR_FLOOR
		var double_root_share := DaubwellSpans._DOUBLE_ROOT_SHARE
		var slack_per_pixel := DaubwellSpans._SPLIT_SLACK_PER_PIXEL
		var slack_pixels := DaubwellSpans._SPLIT_SLACK_PIXELS
		var kinds := _kinds
		_spans = PackedFloat64Array()
		for r in rows:
			var group_start := row_starts[r]
			var group_end := row_starts[r + 1]
			if group_start == group_end:
				continue
			# A dab can be the nearest only where neither neighbouring dab of the row is certainly nearer. Its
			# neighbours' coefficients are read, never their columns, so it is narrowed in place.
			var row_items := PackedInt32Array()
			for k in range(group_start, group_end):
				var slice := order[k] * SLICE_FIELDS
				var item_element := int(_items[slice + S_ELEMENT])
				if kinds[item_element] == KIND_DAB:
					# The nearest dab before this one in the row and the nearest after it; the line it shares with the
					# dab before or after, where it has one, has narrowed it already.
					var before_k := k - 1
					while before_k >= group_start and kinds[int(_items[order[before_k] * SLICE_FIELDS + S_ELEMENT])] != KIND_DAB:
						before_k -= 1
					var after_k := k + 1
					while after_k < group_end and kinds[int(_items[order[after_k] * SLICE_FIELDS + S_ELEMENT])] != KIND_DAB:
						after_k += 1
					if before_k >= group_start:
						var before_element := int(_items[order[before_k] * SLICE_FIELDS + S_ELEMENT])
						if before_element + 1 == item_element and _elements[item_element * STRIDE + E_PAIR] != 0.0:
							before_k = group_start - 1
					if after_k < group_end:
						var after_element := int(_items[order[after_k] * SLICE_FIELDS + S_ELEMENT])
						if item_element + 1 == after_element and _elements[after_element * STRIDE + E_PAIR] != 0.0:
							after_k = group_end
					if before_k < group_start and after_k >= group_end:
						row_items.push_back(order[k])
						continue
					var item_first := _items[slice + S_FIRST]
					var item_last := _items[slice + S_LAST]
					var quad_a := _items[slice + S_QUAD_A]
					var twice_b := _items[slice + S_QUAD_B] + _items[slice + S_QUAD_B]
					var quad_c := _items[slice + S_QUAD_C]
					var first := item_first
					var span := item_last - first
					var origin := first + 0.5
					var d := origin - _items[slice + S_CENTER_X]
					var reach := absf(d)
					var reach_end := absf(d + span)
					if not (reach > reach_end):
						reach = reach_end
					var own_linear := (quad_a * d) * 2.0 + twice_b
					var own_constant := (quad_a * d + twice_b) * d + quad_c
					var own_magnitude := (quad_a * reach + absf(twice_b)) * reach + absf(quad_c)
					for side in 2:
						var j := before_k if side == 0 else after_k
						if j < group_start or j >= group_end:
							continue
						var other := order[j] * SLICE_FIELDS
						var other_a := _items[other + S_QUAD_A]
						var other_twice_b := _items[other + S_QUAD_B] + _items[other + S_QUAD_B]
						var other_c := _items[other + S_QUAD_C]
						var other_d := origin - _items[other + S_CENTER_X]
						var other_reach := absf(other_d)
						var other_reach_end := absf(other_d + span)
						if not (other_reach > other_reach_end):
							other_reach = other_reach_end
						var other_magnitude := (
							(other_a * other_reach + absf(other_twice_b)) * other_reach + absf(other_c)
						)
						var quadratic := quad_a - other_a
						var linear := own_linear - ((other_a * other_d) * 2.0 + other_twice_b)
						# The difference may be this far above its computed value and the neighbour still not
						# certainly below.
						var constant := (
							(own_constant - ((other_a * other_d + other_twice_b) * other_d + other_c))
							- (error_per_magnitude * (own_magnitude + other_magnitude) + error_floor)
						)
						# The dab may be the nearest where quadratic u^2 + linear u + constant <= 0: low to high.
						var low := -INF
						var high := INF
						if quadratic == 0.0:
							if linear > 0.0:
								high = -constant / linear
							elif linear < 0.0:
								low = -constant / linear
							elif constant > 0.0:
								item_last = item_first - 1.0
								continue
							else:
								continue
						elif quadratic > 0.0:
							var discriminant := linear * linear - (4.0 * quadratic) * constant
							var scale := linear * linear + absf((4.0 * quadratic) * constant)
							if not (absf(discriminant) > double_root_share * scale):
								continue
							if discriminant < 0.0:
								item_last = item_first - 1.0
								continue
							var root := sqrt(discriminant)
							var half_sum := -0.5 * (linear + root) if linear >= 0.0 else -0.5 * (linear - root)
							if half_sum == 0.0:
								continue
							var one := half_sum / quadratic
							var another := constant / half_sum
							low = one if one < another else another
							high = another if one < another else one
						else:
							continue
						var column_low := floorf((first + low) - (slack_pixels + absf(low) * slack_per_pixel))
						if column_low > item_first:
							item_first = column_low
						var column_high := ceilf((first + high) + (slack_pixels + absf(high) * slack_per_pixel))
						if column_high < item_last:
							item_last = column_high
					if item_first > item_last:
						continue
					_items[slice + S_FIRST] = item_first
					_items[slice + S_LAST] = item_last
				row_items.push_back(order[k])
			_append_row(region_y + float(r), row_items)
		var spans := _spans
		_spans = PackedFloat64Array()
		_items = PackedFloat64Array()
		return spans

	# Appends the element's slices on rows row to row_last, cut to the columns region_x to region_last_x.
	func _append_element_slices(
		element: int, row: float, row_last: float, region_x: float, region_last_x: float, slices: PackedFloat64Array
	) -> void:
		var form_margin := DaubwellSpans._FORM_MARGIN
		var reject := DaubwellSpans.QUICK_REJECT_DIST2
		var line_reach_level := reject + form_margin
		var column_margin_base := DaubwellSpans._COLUMN_MARGIN
		var column_margin_per_pixel := DaubwellSpans._COLUMN_MARGIN_PER_PIXEL
		var elements := _elements
		var base := element * STRIDE
		var kind := int(elements[base + E_KIND])
		if kind == KIND_SLAB:
			var from_x := elements[base + E_FROM_X]
			var from_y := elements[base + E_FROM_Y]
			var delta_x := elements[base + E_DELTA_X]
			var delta_y := elements[base + E_DELTA_Y]
			var metric_delta_x := elements[base + E_METRIC_DELTA_X]
			var metric_delta_y := elements[base + E_METRIC_DELTA_Y]
			var delta_form := elements[base + E_DELTA_FORM]
			var line_scale := elements[base + E_LINE_SCALE]
			var line_scale_delta_y := elements[base + E_LINE_SCALE_DELTA_Y]
			var quad_a := elements[base + E_QUAD_A]
			var reach := elements[base + E_REACH]
			var from_x_left := from_x - 0.5
			var absolute_from_x := absf(from_x)
			# Its joints, the corners it shares with the slab before and the slab after, read once: on each row it
			# gives up the columns on the other slab's side of their bisector within its domain (joint_share).
			var joint_before := int(elements[base + E_SLAB_BEFORE])
			var joint_after := int(elements[base + E_SLAB_AFTER])
			var before_x_left := 0.0
			var before_y := 0.0
			var before_bisector_x := 0.0
			var before_bisector_y := 0.0
			var before_turn := 0.0
			var before_turn_y := 0.0
			var before_slab_x_left := 0.0
			var before_slab_y := 0.0
			var before_slab_mdx := 0.0
			var before_slab_mdy := 0.0
			var before_slab_form := 0.0
			if joint_before >= 0:
				var joint := joint_before * JOINT_FIELDS
				before_x_left = _joints[joint + J_X] - 0.5
				before_y = _joints[joint + J_Y]
				before_bisector_x = _joints[joint + J_BISECTOR_X]
				before_bisector_y = _joints[joint + J_BISECTOR_Y]
				before_turn = _joints[joint + J_TURN]
				before_turn_y = before_turn * before_bisector_y
				var slab := int(_joints[joint + J_SLAB_BEFORE]) * STRIDE
				before_slab_x_left = elements[slab + E_FROM_X] - 0.5
				before_slab_y = elements[slab + E_FROM_Y]
				before_slab_mdx = elements[slab + E_METRIC_DELTA_X]
				before_slab_mdy = elements[slab + E_METRIC_DELTA_Y]
				before_slab_form = elements[slab + E_DELTA_FORM]
			var after_x_left := 0.0
			var after_y := 0.0
			var after_bisector_x := 0.0
			var after_bisector_y := 0.0
			var after_turn := 0.0
			var after_turn_y := 0.0
			var after_slab_x_left := 0.0
			var after_slab_y := 0.0
			var after_slab_mdx := 0.0
			var after_slab_mdy := 0.0
			var after_slab_form := 0.0
			if joint_after >= 0:
				var joint := joint_after * JOINT_FIELDS
				after_x_left = _joints[joint + J_X] - 0.5
				after_y = _joints[joint + J_Y]
				after_bisector_x = _joints[joint + J_BISECTOR_X]
				after_bisector_y = _joints[joint + J_BISECTOR_Y]
				after_turn = _joints[joint + J_TURN]
				after_turn_y = after_turn * after_bisector_y
				var slab := int(_joints[joint + J_SLAB_AFTER]) * STRIDE
				after_slab_x_left = elements[slab + E_FROM_X] - 0.5
				after_slab_y = elements[slab + E_FROM_Y]
				after_slab_mdx = elements[slab + E_METRIC_DELTA_X]
				after_slab_mdy = elements[slab + E_METRIC_DELTA_Y]
				after_slab_form = elements[slab + E_DELTA_FORM]
			while row <= row_last:
				# The nearest point of the line lies within the segment where 0 <= u M d <= d M d.
				var v := (row + 0.5) - from_y
				var row_term := v * metric_delta_y
				var first := 0.0
				var last := 0.0
				if metric_delta_x == 0.0:
					if not (row_term >= 0.0 and row_term <= delta_form):
						row += 1.0
						continue
					first = -INF
					last = INF
				else:
					var at_start := -row_term / metric_delta_x
					var at_end := (delta_form - row_term) / metric_delta_x
					var low := at_start if at_start < at_end else at_end
					var high := at_end if at_start < at_end else at_start
					# Column x has its centre at u = (x + 0.5) - from_x.
					first = ceilf(from_x_left + low)
					last = floorf(from_x_left + high)
					if not (first <= last):
						row += 1.0
						continue
				# Within the line form's reach: |cross(u, d)| = |u dy - v dx| up to the reach.
				var row_cross := v * delta_x
				if delta_y == 0.0:
					if not ((row_cross * row_cross) * line_scale <= line_reach_level):
						row += 1.0
						continue
				else:
					var at_one_side := (row_cross - reach) / delta_y
					var at_other_side := (row_cross + reach) / delta_y
					var low := at_one_side if at_one_side < at_other_side else at_other_side
					var high := at_other_side if at_one_side < at_other_side else at_one_side
					var column_margin := (
						column_margin_base + (absolute_from_x + absf(low) + absf(high)) * column_margin_per_pixel
					)
					var reach_first := ceilf((from_x_left + low) - column_margin)
					var reach_last := floorf((from_x_left + high) + column_margin)
					if reach_first > first:
						first = reach_first
					if reach_last < last:
						last = reach_last
					if not (first <= last):
						row += 1.0
						continue
				# The record's centre half a pixel into its first column, so that t is a whole number and a
				# shift of the records by whole pixels (a tile's origin) is exact.
				var center_x := first + 0.5
				var cross := (center_x - from_x) * delta_y - v * delta_x
				if joint_before < 0 and joint_after < 0:
					# No corner shared: the slice whole, cut to the region (push_slice).
					if first < 0.0:
						first = 0.0
					if first < region_x:
						first = region_x
					if last > region_last_x:
						last = region_last_x
					if first <= last:
						# No negative zero reaches a record.
						slices.push_back(row)
						slices.push_back(element)
						slices.push_back(first + 0.0)
						slices.push_back(last + 0.0)
						slices.push_back(quad_a)
						slices.push_back(line_scale_delta_y * cross)
						slices.push_back((line_scale * cross) * cross)
						slices.push_back(center_x)
					row += 1.0
					continue
				var quad_b := line_scale_delta_y * cross
				var quad_c := (line_scale * cross) * cross
				# The corners' shares of the previous or next slab come out: up to three pieces. A share is this
				# slab's columns on the far side of the bisector, the other slab's (the slab after's side is where
				# turn cross(b, u) > 0, u the offset of the pixel centre from the corner, and the slab before keeps
				# the bisector itself, as the earlier element), within the other slab's domain on the row. Written
				# out for each side rather than called: in this engine a call costs about what a share does.
				var cuts := 0
				var cut_first := 0.0
				var cut_last := 0.0
				var other_cut_first := 0.0
				var other_cut_last := 0.0
				if joint_before >= 0:
					# This slab is the joint's slab after: it gives up the slab before's side.
					var share_first := first
					var share_last := last
					var shared := true
					var joint_v := (row + 0.5) - before_y
					if before_turn_y == 0.0:
						shared = not (before_turn * (before_bisector_x * joint_v) > 0.0)
					else:
						var crossing := before_x_left + (before_bisector_x * joint_v) / before_bisector_y
						# The slab after's side lies below the crossing where turn by > 0.
						if not (before_turn_y > 0.0):
							var share_end := floorf(crossing)
							if share_end < share_last:
								share_last = share_end
						else:
							var share_start := ceilf(crossing)
							if share_start > share_first:
								share_first = share_start
						shared = not (share_first > share_last)
					if shared:
						# Only within the other slab's domain on the row do the two share pixels.
						var other_first := -INF
						var other_last := INF
						var other_row_term := ((row + 0.5) - before_slab_y) * before_slab_mdy
						if before_slab_mdx == 0.0:
							shared = other_row_term >= 0.0 and other_row_term <= before_slab_form
						else:
							var other_at_start := -other_row_term / before_slab_mdx
							var other_at_end := (before_slab_form - other_row_term) / before_slab_mdx
							var other_low := other_at_start if other_at_start < other_at_end else other_at_end
							var other_high := other_at_end if other_at_start < other_at_end else other_at_start
							other_first = ceilf(before_slab_x_left + other_low)
							other_last = floorf(before_slab_x_left + other_high)
							shared = other_first <= other_last
						if shared:
							if other_first > share_first:
								share_first = other_first
							if other_last < share_last:
								share_last = other_last
							shared = share_first <= share_last
					if shared:
						cut_first = share_first
						cut_last = share_last
						cuts = 1
				if joint_after >= 0:
					# This slab is the joint's slab before: it gives up the slab after's side.
					var share_first := first
					var share_last := last
					var shared := true
					var joint_v := (row + 0.5) - after_y
					if after_turn_y == 0.0:
						shared = after_turn * (after_bisector_x * joint_v) > 0.0
					else:
						var crossing := after_x_left + (after_bisector_x * joint_v) / after_bisector_y
						if after_turn_y > 0.0:
							var share_end := ceilf(crossing) - 1.0
							if share_end < share_last:
								share_last = share_end
						else:
							var share_start := floorf(crossing) + 1.0
							if share_start > share_first:
								share_first = share_start
						shared = not (share_first > share_last)
					if shared:
						# Only within the other slab's domain on the row do the two share pixels.
						var other_first := -INF
						var other_last := INF
						var other_row_term := ((row + 0.5) - after_slab_y) * after_slab_mdy
						if after_slab_mdx == 0.0:
							shared = other_row_term >= 0.0 and other_row_term <= after_slab_form
						else:
							var other_at_start := -other_row_term / after_slab_mdx
							var other_at_end := (after_slab_form - other_row_term) / after_slab_mdx
							var other_low := other_at_start if other_at_start < other_at_end else other_at_end
							var other_high := other_at_end if other_at_start < other_at_end else other_at_start
							other_first = ceilf(after_slab_x_left + other_low)
							other_last = floorf(after_slab_x_left + other_high)
							shared = other_first <= other_last
						if shared:
							if other_first > share_first:
								share_first = other_first
							if other_last < share_last:
								share_last = other_last
							shared = share_first <= share_last
					if shared:
						if cuts == 0:
							cut_first = share_first
							cut_last = share_last
						elif share_first < cut_first:
							# The cuts left to right.
							other_cut_first = cut_first
							other_cut_last = cut_last
							cut_first = share_first
							cut_last = share_last
						else:
							other_cut_first = share_first
							other_cut_last = share_last
						cuts += 1
				# The pieces before each cut, then the rest, each cut to the region (push_slice).
				var c := 0
				while true:
					var piece_first := first
					var piece_last := last
					var rest := not (c < cuts and first <= last)
					if not rest:
						var cut_start := cut_first if c == 0 else other_cut_first
						var cut_end := cut_last if c == 0 else other_cut_last
						if cut_start - 1.0 < piece_last:
							piece_last = cut_start - 1.0
						if cut_end + 1.0 > first:
							first = cut_end + 1.0
					if piece_first < 0.0:
						piece_first = 0.0
					if piece_first < region_x:
						piece_first = region_x
					if piece_last > region_last_x:
						piece_last = region_last_x
					if piece_first <= piece_last:
						# No negative zero reaches a record.
						slices.push_back(row)
						slices.push_back(element)
						slices.push_back(piece_first + 0.0)
						slices.push_back(piece_last + 0.0)
						slices.push_back(quad_a)
						slices.push_back(quad_b)
						slices.push_back(quad_c)
						slices.push_back(center_x)
					if rest:
						break
					c += 1
				row += 1.0
			return

		var center_x := elements[base + E_CENTER_X]
		var center_y := elements[base + E_CENTER_Y]
		var s := elements[base + E_SIN]
		var c := elements[base + E_COS]
		var quad_a := elements[base + E_QUAD_A]
		var inverse_radius_difference := elements[base + E_INVERSE_RADIUS_DIFFERENCE]
		var quad_c_per_v2 := elements[base + E_QUAD_C_PER_V2]
		var inverse_radius_product := elements[base + E_INVERSE_RADIUS_PRODUCT]
		var center_left := center_x - 0.5
		# The lines shared with the dab before and the dab after, where they have this dab's brush: beyond them
		# those are certainly nearer (trim_by_pairs).
		var own_pair := 0.0
		var own_slope := 0.0
		var own_bound := 0.0
		var next_pair := 0.0
		var next_slope := 0.0
		var next_bound := 0.0
		if kind == KIND_DAB:
			own_pair = elements[base + E_PAIR]
			own_slope = elements[base + E_PAIR_SLOPE]
			own_bound = elements[base + E_PAIR_LATER_BOUND]
		if kind == KIND_DAB and element + 1 < _count and _kinds[element + 1] == KIND_DAB:
			next_pair = elements[base + STRIDE + E_PAIR]
			next_slope = elements[base + STRIDE + E_PAIR_SLOPE]
			next_bound = elements[base + STRIDE + E_PAIR_EARLIER_BOUND]
		var absolute_center_x := absf(center_x)
		# A path point's wedge: beyond the perpendicular through the end of the slab before it and through the
		# start of the slab after it.
		var before := int(elements[base + E_SLAB_BEFORE]) if kind == KIND_PATH_POINT else -1
		var after := int(elements[base + E_SLAB_AFTER]) if kind == KIND_PATH_POINT else -1
		var before_from_x := 0.0
		var before_from_y := 0.0
		var before_mdx := 0.0
		var before_mdy := 0.0
		var before_form := 0.0
		if before >= 0:
			var slab := before * STRIDE
			before_from_x = elements[slab + E_FROM_X]
			before_from_y = elements[slab + E_FROM_Y]
			before_mdx = elements[slab + E_METRIC_DELTA_X]
			before_mdy = elements[slab + E_METRIC_DELTA_Y]
			before_form = elements[slab + E_DELTA_FORM]
		var after_from_x := 0.0
		var after_from_y := 0.0
		var after_mdx := 0.0
		var after_mdy := 0.0
		var after_form := 0.0
		if after >= 0:
			var slab := after * STRIDE
			after_from_x = elements[slab + E_FROM_X]
			after_from_y = elements[slab + E_FROM_Y]
			after_mdx = elements[slab + E_METRIC_DELTA_X]
			after_mdy = elements[slab + E_METRIC_DELTA_Y]
			after_form = elements[slab + E_DELTA_FORM]
		while row <= row_last:
			var wedge_first := -INF
			var wedge_last := INF
			if kind == KIND_PATH_POINT:
				# Its wedge first: away from corners it is at most a column wide, and mostly empty. Cut at the
				# column the slab's own domain stops at, so that the two share no column and leave none between.
				if before >= 0:
					# Beyond the end: the projection grows, toward higher columns when (M d).x is positive.
					var row_term := ((row + 0.5) - before_from_y) * before_mdy
					if before_mdx == 0.0:
						if not (row_term > before_form):
							wedge_last = wedge_first - 1.0
					else:
						var at_perpendicular := (before_form - row_term) / before_mdx
						if before_mdx > 0.0:
							var wedge_start := floorf((before_from_x - 0.5) + at_perpendicular) + 1.0
							if wedge_start > wedge_first:
								wedge_first = wedge_start
						else:
							var wedge_end := ceilf((before_from_x - 0.5) + at_perpendicular) - 1.0
							if wedge_end < wedge_last:
								wedge_last = wedge_end
				if after >= 0:
					# Before the start: toward lower columns when (M d).x is positive.
					var row_term := ((row + 0.5) - after_from_y) * after_mdy
					if after_mdx == 0.0:
						if not (row_term < 0.0):
							wedge_last = wedge_first - 1.0
					else:
						var at_perpendicular := (0.0 - row_term) / after_mdx
						if not (after_mdx > 0.0):
							var wedge_start := floorf((after_from_x - 0.5) + at_perpendicular) + 1.0
							if wedge_start > wedge_first:
								wedge_first = wedge_start
						else:
							var wedge_end := ceilf((after_from_x - 0.5) + at_perpendicular) - 1.0
							if wedge_end < wedge_last:
								wedge_last = wedge_end
				if not (wedge_first <= wedge_last and wedge_first <= region_last_x and wedge_last >= region_x):
					row += 1.0
					continue
			var v := (row + 0.5) - center_y
			var quad_b := ((v * s) * c) * inverse_radius_difference
			var quad_c := (v * v) * quad_c_per_v2
			var limit := reject + form_margin * (1.0 + quad_c)
			# quad_a (limit - the row's least form): negative when the row cannot reach the limit.
			var discriminant := quad_a * limit - (v * v) * inverse_radius_product
			if discriminant < 0.0:
				row += 1.0
				continue
			var t_middle := -quad_b / quad_a
			var t_half_width := sqrt(discriminant) / quad_a
			var column_margin := (
				column_margin_base + (absolute_center_x + absf(t_middle) + t_half_width) * column_margin_per_pixel
			)
			var first := ceilf((center_left + (t_middle - t_half_width)) - column_margin)
			var last := floorf((center_left + (t_middle + t_half_width)) + column_margin)
			if wedge_first > first:
				first = wedge_first
			if wedge_last < last:
				last = wedge_last
			if own_pair != 0.0:
				var at := own_bound + own_slope * row
				if own_pair > 0.0:
					var start := ceilf(at)
					if start > first:
						first = start
				else:
					var end := floorf(at)
					if end < last:
						last = end
			if next_pair != 0.0:
				var at := next_bound + next_slope * row
				if next_pair > 0.0:
					var end := floorf(at)
					if end < last:
						last = end
				else:
					var start := ceilf(at)
					if start > first:
						first = start
			if first < 0.0:
				first = 0.0
			if first < region_x:
				first = region_x
			if last > region_last_x:
				last = region_last_x
			if first <= last:
				slices.push_back(row)
				slices.push_back(element)
				slices.push_back(first + 0.0)
				slices.push_back(last + 0.0)
				slices.push_back(quad_a)
				slices.push_back(quad_b)
				slices.push_back(quad_c)
				slices.push_back(center_x)
			row += 1.0

	# _append_element_slices from the slices kept for the element on the whole canvas, worked out when first asked
	# for: a stroke's moves ask again and again for the elements near the pointer. Slices within the region's
	# columns go over in runs.
	func _append_kept_slices(
		element: int, row: float, row_last: float, region_x: float, region_last_x: float, slices: PackedFloat64Array
	) -> void:
		if row > row_last:
			return # the element's rows miss the region's
		if not _kept_slices.has(element):
			var base := element * STRIDE
			var first_row := _row_on_canvas(_elements[base + E_ROW_FIRST])
			var last_row := _row_on_canvas(_elements[base + E_ROW_LAST])
			var own := PackedFloat64Array()
			_append_element_slices(element, first_row, last_row, 0.0, float(canvas_width - 1), own)
			# The first row, then where each row's slices start in own.
			var starts := PackedInt32Array()
			starts.resize(int(last_row - first_row) + 3)
			starts[0] = int(first_row)
			var count := own.size() / SLICE_FIELDS
			var slice := 0
			for r in range(int(last_row - first_row) + 2):
				while slice < count and own[slice * SLICE_FIELDS] < first_row + float(r):
					slice += 1
				starts[r + 1] = slice
			_kept_doubles += own.size() + starts.size()
			if _kept_doubles > MAX_KEPT_DOUBLES:
				_kept_slices.clear()
				_kept_starts.clear()
				_kept_doubles = own.size() + starts.size()
			_kept_slices[element] = own
			_kept_starts[element] = starts
		var kept: PackedFloat64Array = _kept_slices[element]
		var kept_starts: PackedInt32Array = _kept_starts[element]
		var from := kept_starts[1 + (int(row) - kept_starts[0])]
		var to := kept_starts[2 + (int(row_last) - kept_starts[0])]
		var run_start := from
		for k in range(from, to):
			var first := kept[k * SLICE_FIELDS + S_FIRST]
			var last := kept[k * SLICE_FIELDS + S_LAST]
			if first >= region_x and last <= region_last_x:
				continue
			if run_start < k:
				slices.append_array(kept.slice(run_start * SLICE_FIELDS, k * SLICE_FIELDS))
			run_start = k + 1
			if first < region_x:
				first = region_x
			if last > region_last_x:
				last = region_last_x
			if first <= last:
				var kb := k * SLICE_FIELDS
				slices.push_back(kept[kb])
				slices.push_back(kept[kb + S_ELEMENT])
				slices.push_back(first + 0.0)
				slices.push_back(last + 0.0)
				slices.push_back(kept[kb + S_QUAD_A])
				slices.push_back(kept[kb + S_QUAD_B])
				slices.push_back(kept[kb + S_QUAD_C])
				slices.push_back(kept[kb + S_CENTER_X])
		if run_start < to:
			slices.append_array(kept.slice(run_start * SLICE_FIELDS, to * SLICE_FIELDS))

	# A row bound cut to the canvas's rows (no negative zero: rows reach the records).
	func _row_on_canvas(row: float) -> float:
		if not (row > 0.0):
			return 0.0
		if row > float(canvas_height - 1):
			return float(canvas_height - 1)
		return row

	# The element's kept slices no longer hold: its corners, its wedge or its neighbour's line changed.
	func _forget_slices(element: int) -> void:
		if _kept_slices.has(element):
			_kept_doubles -= _kept_slices[element].size() + _kept_starts[element].size()
			_kept_slices.erase(element)
			_kept_starts.erase(element)

	# Appends the records of one row (append_row_envelope): every column of any item to the item of least evaluated
	# form there, ties to the earlier element, one record per run of neighbouring columns of one owner.
	func _append_row(row: float, row_items: PackedInt32Array) -> void:
		var items := _items # read only here: no copy
		# Items by first column, the index breaking ties: columns are below 2^31 and so are the indices, so the key
		# fits a 64-bit int as the C++'s unsigned one. The C++'s index is the item's place in the row, here the
		# slice's place in the region, which the row's items take in the same order.
		var item_count := row_items.size()
		if item_count == 1:
			# One item: its own record, nothing to sort or compare.
			var base := row_items[0] * SLICE_FIELDS
			_spans.push_back(row)
			_spans.push_back(items[base + S_FIRST])
			_spans.push_back(items[base + S_LAST])
			_spans.push_back(items[base + S_QUAD_A])
			_spans.push_back(items[base + S_QUAD_B])
			_spans.push_back(items[base + S_QUAD_C])
			_spans.push_back(items[base + S_CENTER_X])
			return
		# Items apart from each other in the order given or its reverse, as a path's slabs mostly are: each is its
		# own record, joined to the one before where one element goes on.
		var ascending := true
		var descending := true
		var before := row_items[0] * SLICE_FIELDS
		for i in range(1, item_count):
			var base := row_items[i] * SLICE_FIELDS
			ascending = ascending and items[base + S_FIRST] > items[before + S_LAST]
			descending = descending and items[base + S_LAST] < items[before + S_FIRST]
			before = base
		if ascending or descending:
			var row_start := _spans.size()
			var last_order := -1.0
			for i in item_count:
				var base := row_items[i if ascending else item_count - 1 - i] * SLICE_FIELDS
				var first := items[base + S_FIRST]
				var size := _spans.size()
				if size > row_start and last_order == items[base + S_ELEMENT] and _spans[size - 5] + 1.0 == first:
					_spans[size - 5] = items[base + S_LAST]
					continue
				_spans.push_back(row)
				_spans.push_back(first)
				_spans.push_back(items[base + S_LAST])
				_spans.push_back(items[base + S_QUAD_A])
				_spans.push_back(items[base + S_QUAD_B])
				_spans.push_back(items[base + S_QUAD_C])
				_spans.push_back(items[base + S_CENTER_X])
				last_order = items[base + S_ELEMENT]
			return
		var by_first := PackedInt64Array()
		by_first.resize(item_count)
		for i in item_count:
			var slice := row_items[i]
			by_first[i] = (int(items[slice * SLICE_FIELDS + S_FIRST]) << 32) | slice
		by_first.sort()
		var row_start := _spans.size()
		var last_order := 0
		var k := 0
		while k < item_count:
			var head := by_first[k] & 0xffffffff
			var cluster_last := items[head * SLICE_FIELDS + S_LAST]
			var end := k + 1
			while end < item_count and items[(by_first[end] & 0xffffffff) * SLICE_FIELDS + S_FIRST] <= cluster_last:
				var last := items[(by_first[end] & 0xffffffff) * SLICE_FIELDS + S_LAST]
				if last > cluster_last:
					cluster_last = last
				end += 1
			var run_count := 1
			if end > k + 1:
				if not _resolve_chain(by_first, k, end) and not _resolve_by_columns(by_first, k, end):
					var cluster := PackedInt32Array()
					cluster.resize(end - k)
					for c in range(k, end):
						cluster[c - k] = by_first[c] & 0xffffffff
					_resolve_cluster(cluster)
				run_count = _runs.size() / RUN_FIELDS
			# Each run becomes a record, joined to the row's last record when it goes on with the same element.
			# Written out rather than called, as a call per record costs more than the record.
			for run in run_count:
				var item := head
				var first := items[head * SLICE_FIELDS + S_FIRST]
				var last := items[head * SLICE_FIELDS + S_LAST]
				if end > k + 1:
					first = _runs[run * RUN_FIELDS]
					last = _runs[run * RUN_FIELDS + 1]
					item = int(_runs[run * RUN_FIELDS + 2])
				var base := item * SLICE_FIELDS
				var item_order := int(items[base + S_ELEMENT])
				var size := _spans.size()
				if size > row_start and last_order == item_order and _spans[size - 5] + 1.0 == first:
					_spans[size - 5] = last
					continue
				_spans.push_back(row)
				_spans.push_back(first)
				_spans.push_back(last)
				_spans.push_back(items[base + S_QUAD_A])
				_spans.push_back(items[base + S_QUAD_B])
				_spans.push_back(items[base + S_QUAD_C])
				_spans.push_back(items[base + S_CENTER_X])
				last_order = item_order
			k = end

	# Adds a run after the next runs so far, joined to the last one when it goes on with the same owner.
	func _push_run(first: float, last: float, item: int) -> void:
		if first > last:
			return
		var size := _next.size()
		if size > 0 and int(_next[size - 1]) == item and _next[size - 2] + 1.0 == first:
			_next[size - 2] = last
			return
		_next.push_back(first)
		_next.push_back(last)
		_next.push_back(item)

	# Resolves a cluster into _runs when it is a chain, as neighbouring dabs and slabs mostly are: by first column,
	# each item begins and ends after the one before and overlaps only that one, so every column has at most two
	# items and the overlaps are split pair by pair. Answers false, with nothing done, for any other cluster.
	func _resolve_chain(by_first: PackedInt64Array, start: int, end: int) -> bool:
		var before_first := -INF
		var before_last := -INF
		var earlier_last := -INF
		for c in range(start, end):
			var base := (by_first[c] & 0xffffffff) * SLICE_FIELDS
			var item_first := _items[base + S_FIRST]
			var item_last := _items[base + S_LAST]
			if not (item_first > before_first and item_last > before_last and item_first > earlier_last):
				return false
			earlier_last = before_last
			before_first = item_first
			before_last = item_last
		_next = PackedFloat64Array()
		var head := by_first[start] & 0xffffffff
		var column := _items[head * SLICE_FIELDS + S_FIRST] # the first column not yet placed
		for c in range(start, end):
			var item := by_first[c] & 0xffffffff
			var item_last := _items[item * SLICE_FIELDS + S_LAST]
			if c + 1 == end:
				_push_run(column, item_last, item)
				break
			var next := by_first[c + 1] & 0xffffffff
			var next_first := _items[next * SLICE_FIELDS + S_FIRST]
			if column < next_first:
				_push_run(column, next_first - 1.0, item)
			# Ties go to the earlier element: the slice of lower index holds the overlap, the other must be less.
			if _items[item * SLICE_FIELDS + S_ELEMENT] == _items[next * SLICE_FIELDS + S_ELEMENT]:
				_push_run(next_first, item_last, item if item < next else next)
			elif item_last - next_first < DaubwellSpans._DIRECT_SPLIT_COLUMNS:
				# Split here rather than through _split_overlap: a call costs what a column does.
				if item < next:
					_split_directly(item, next, next_first, item_last)
				else:
					_split_directly(next, item, next_first, item_last)
			elif item < next:
				_split_overlap(item, next, next_first, item_last)
			else:
				_split_overlap(next, item, next_first, item_last)
			column = item_last + 1.0
		_runs = _next
		_next = PackedFloat64Array()
		return true

	# Resolves a cluster into _runs column by column where its items overlap little, as narrowed dabs do: each
	# column that several items reach goes to the least of their forms as the rasteriser evaluates them, ties to
	# the earlier element. Answers false, with nothing done, where the overlaps are too wide for that to pay.
	func _resolve_by_columns(by_first: PackedInt64Array, start: int, end: int) -> bool:
		var head := by_first[start] & 0xffffffff
		var cluster_first := _items[head * SLICE_FIELDS + S_FIRST]
		var cluster_last := cluster_first
		var covered := 0.0
		for c in range(start, end):
			var base := (by_first[c] & 0xffffffff) * SLICE_FIELDS
			var item_last := _items[base + S_LAST]
			covered += (item_last - _items[base + S_FIRST]) + 1.0
			if item_last > cluster_last:
				cluster_last = item_last
		if covered - ((cluster_last - cluster_first) + 1.0) > DaubwellSpans._DIRECT_SPLIT_COLUMNS * float(end - start):
			return false
		_next = PackedFloat64Array()
		var active := PackedInt32Array() # the items reaching the column, by slice index
		var waiting := start # the next item by first column not yet reached
		var column := cluster_first
		while column <= cluster_last:
			while waiting < end and _items[(by_first[waiting] & 0xffffffff) * SLICE_FIELDS + S_FIRST] <= column:
				active.push_back(by_first[waiting] & 0xffffffff)
				waiting += 1
			var a := active.size() - 1
			while a >= 0:
				if _items[active[a] * SLICE_FIELDS + S_LAST] < column:
					active.remove_at(a)
				a -= 1
			# The columns up to the next change of the items reaching them: the next item's first, or one's last.
			var stretch_last := INF
			if waiting < end:
				stretch_last = _items[(by_first[waiting] & 0xffffffff) * SLICE_FIELDS + S_FIRST] - 1.0
			for item in active:
				var item_last := _items[item * SLICE_FIELDS + S_LAST]
				if item_last < stretch_last:
					stretch_last = item_last
			if active.size() == 1:
				_push_run(column, stretch_last, active[0])
				column = stretch_last + 1.0
				continue
			if active.size() == 2:
				var one := active[0]
				var other := active[1]
				if _items[one * SLICE_FIELDS + S_ELEMENT] == _items[other * SLICE_FIELDS + S_ELEMENT]:
					_push_run(column, stretch_last, one if one < other else other)
				elif one < other:
					_split_directly(one, other, column, stretch_last)
				else:
					_split_directly(other, one, column, stretch_last)
				column = stretch_last + 1.0
				continue
			var owner := -1
			var least := 0.0
			for item in active:
				var base := item * SLICE_FIELDS
				var t := (column + 0.5) - _items[base + S_CENTER_X]
				var form := t * _items[base + S_QUAD_A]
				form = form + (_items[base + S_QUAD_B] + _items[base + S_QUAD_B])
				form = form * t
				form = form + _items[base + S_QUAD_C]
				if not (form > 0.0):
					form = 0.0
				if owner < 0 or form < least or (form == least and item < owner):
					owner = item
					least = form
			_push_run(column, column, owner)
			column += 1.0
		_runs = _next
		_next = PackedFloat64Array()
		return true

	# Resolves a cluster of overlapping items, taken in element order, into _runs.
	func _resolve_cluster(cluster: PackedInt32Array) -> void:
		# The C++ sorts by (element, first column). A row's items are in element order, and a slab's pieces on a
		# row (cut at its corners) in the order of their columns, so the order of the items' indices is that order.
		cluster.sort()
		_runs = PackedFloat64Array()
		for index in cluster:
			var base := index * SLICE_FIELDS
			var item_first := _items[base + S_FIRST]
			var item_last := _items[base + S_LAST]
			var item_order := _items[base + S_ELEMENT]
			var run_count := _runs.size() / RUN_FIELDS
			# The runs wholly before the item go on unchanged. Pushed one by one they would join nothing: no two
			# neighbouring runs have one owner, as _push_run made them. So they are copied at once, and so are the
			# runs after the first one wholly beyond the item.
			var r := 0
			while r < run_count and _runs[r * RUN_FIELDS + 1] < item_first:
				r += 1
			_next = _runs.slice(0, r * RUN_FIELDS)
			var column := item_first # the item's first column not yet placed
			while r < run_count:
				var run_first := _runs[r * RUN_FIELDS]
				var run_last := _runs[r * RUN_FIELDS + 1]
				var run_item := int(_runs[r * RUN_FIELDS + 2])
				r += 1
				if run_first > item_last:
					if column <= item_last:
						_push_run(column, item_last, index)
						column = item_last + 1.0
					_push_run(run_first, run_last, run_item)
					_next.append_array(_runs.slice(r * RUN_FIELDS))
					break
				# Empty runs are left out here rather than in _push_run: a call costs more than the test.
				if column < run_first:
					_push_run(column, run_first - 1.0, index)
				if run_first <= item_first - 1.0:
					_push_run(run_first, item_first - 1.0, run_item)
				var overlap_first := run_first if run_first > item_first else item_first
				var overlap_last := run_last if run_last < item_last else item_last
				if _items[run_item * SLICE_FIELDS + S_ELEMENT] == item_order:
					_push_run(overlap_first, overlap_last, run_item)
				else:
					_split_overlap(run_item, index, overlap_first, overlap_last)
				if item_last + 1.0 <= run_last:
					_push_run(item_last + 1.0, run_last, run_item)
				column = overlap_last + 1.0
			if column <= item_last:
				_push_run(column, item_last, index)
			_runs = _next
		_next = PackedFloat64Array()

	# _split_overlap for a few columns, each compared as the rasteriser evaluates the forms: cheaper than finding
	# the zones round the roots.
	func _split_directly(held: int, challenger: int, first: float, last: float) -> void:
		var held_base := held * SLICE_FIELDS
		var held_a := _items[held_base + S_QUAD_A]
		var held_b2 := _items[held_base + S_QUAD_B] + _items[held_base + S_QUAD_B]
		var held_c := _items[held_base + S_QUAD_C]
		var held_center := _items[held_base + S_CENTER_X]
		var new_base := challenger * SLICE_FIELDS
		var new_a := _items[new_base + S_QUAD_A]
		var new_b2 := _items[new_base + S_QUAD_B] + _items[new_base + S_QUAD_B]
		var new_c := _items[new_base + S_QUAD_C]
		var new_center := _items[new_base + S_CENTER_X]
		var pending_first := first
		var pending_item := held
		var column := first
		while column <= last:
			var t := (column + 0.5) - new_center
			var new_form := t * new_a
			new_form = new_form + new_b2
			new_form = new_form * t
			new_form = new_form + new_c
			if not (new_form > 0.0):
				new_form = 0.0
			t = (column + 0.5) - held_center
			var held_form := t * held_a
			held_form = held_form + held_b2
			held_form = held_form * t
			held_form = held_form + held_c
			if not (held_form > 0.0):
				held_form = 0.0
			var owner := challenger if new_form < held_form else held
			if owner != pending_item:
				if pending_first < column:
					_push_run(pending_first, column - 1.0, pending_item)
				pending_first = column
				pending_item = owner
			column += 1.0
		_push_run(pending_first, last, pending_item)

	# Columns first to last, held by item held and reached by the later item challenger: each goes to the
	# challenger where its form is strictly less. Only the columns round the roots of the forms' difference are
	# compared one by one; each stretch between them takes the owner its first column gives.
	func _split_overlap(held: int, challenger: int, first: float, last: float) -> void:
		var span := last - first
		if span < DaubwellSpans._DIRECT_SPLIT_COLUMNS:
			_split_directly(held, challenger, first, last)
			return
		# Both forms as quadratics in u = column - first, and bounds of their magnitudes there.
		var held_base := held * SLICE_FIELDS
		var held_a := _items[held_base + S_QUAD_A]
		var held_twice_b := _items[held_base + S_QUAD_B] + _items[held_base + S_QUAD_B]
		var held_c := _items[held_base + S_QUAD_C]
		var held_center := _items[held_base + S_CENTER_X]
		var held_d := (first + 0.5) - held_center
		var held_reach := absf(held_d)
		var held_reach_end := absf(held_d + span)
		if not (held_reach > held_reach_end):
			held_reach = held_reach_end
		var held_linear := (held_a * held_d) * 2.0 + held_twice_b
		var held_constant := (held_a * held_d + held_twice_b) * held_d + held_c
		var held_magnitude := (held_a * held_reach + absf(held_twice_b)) * held_reach + absf(held_c)
		var new_base := challenger * SLICE_FIELDS
		var new_a := _items[new_base + S_QUAD_A]
		var new_twice_b := _items[new_base + S_QUAD_B] + _items[new_base + S_QUAD_B]
		var new_c := _items[new_base + S_QUAD_C]
		var new_center := _items[new_base + S_CENTER_X]
		var new_d := (first + 0.5) - new_center
		var new_reach := absf(new_d)
		var new_reach_end := absf(new_d + span)
		if not (new_reach > new_reach_end):
			new_reach = new_reach_end
		var new_linear := (new_a * new_d) * 2.0 + new_twice_b
		var new_constant := (new_a * new_d + new_twice_b) * new_d + new_c
		var new_magnitude := (new_a * new_reach + absf(new_twice_b)) * new_reach + absf(new_c)
		var error := (
			_error_per_magnitude * (held_magnitude + new_magnitude)
			+ _error_floor
		)
		var quadratic := new_a - held_a
		var linear := new_linear - held_linear
		var constant := new_constant - held_constant

		# Where the difference may be within the error of 0 (uncertain_zones): up to two zones round its roots, in
		# u, or every column (-1).
		var zone_count := 0
		var root_low := 0.0
		var root_high := 0.0
		var root_width := 0.0
		if quadratic == 0.0:
			if linear == 0.0:
				if not (absf(constant) > error):
					zone_count = -1
			else:
				root_low = -constant / linear
				root_width = error / absf(linear)
				zone_count = 1
		else:
			var discriminant := linear * linear - (4.0 * quadratic) * constant
			var scale := linear * linear + absf((4.0 * quadratic) * constant)
			if not (absf(discriminant) > _double_root_share * scale):
				zone_count = -1
			elif discriminant < 0.0:
				# No root: the least magnitude is at the vertex.
				if not (-discriminant / (4.0 * absf(quadratic)) > error):
					zone_count = -1
			else:
				var root := sqrt(discriminant)
				var half_sum := -0.5 * (linear + root) if linear >= 0.0 else -0.5 * (linear - root)
				var one := half_sum / quadratic
				var another := constant / half_sum
				# Within this of a root the difference may be below the error; between close roots, the depth
				# between them.
				var separation := root / absf(quadratic)
				root_width = (2.0 * error) / root
				if root_width + root_width > separation:
					var depth := sqrt(error / absf(quadratic))
					root_width = root_width if root_width > depth else depth
				root_width = root_width + separation * _root_slack_per_pixel
				root_low = one if one < another else another
				root_high = another if one < another else one
				zone_count = 2
		# Whole columns, in u, from 0 to span, compared column by column: up to two zones, the second merged into
		# the first where they touch.
		var columns := 0
		var low_0 := 0.0
		var high_0 := 0.0
		var low_1 := 0.0
		var high_1 := 0.0
		if zone_count < 0:
			low_0 = floorf(0.0)
			high_0 = ceilf(span)
			if high_0 > span:
				high_0 = span
			columns = 1 if low_0 <= high_0 else 0
		else:
			for z in zone_count:
				var at := root_low if z == 0 else root_high
				var width := root_width + (_root_slack_pixels + absf(at) * _root_slack_per_pixel)
				var low := floorf(at - width)
				var high := ceilf(at + width)
				if low < 0.0:
					low = 0.0
				if high > span:
					high = span
				if not (low <= high):
					continue
				if columns > 0:
					var previous_high := high_0 if columns == 1 else high_1
					if low <= previous_high + 1.0:
						if high > previous_high:
							if columns == 1:
								high_0 = high
							else:
								high_1 = high
						continue
				if columns == 0:
					low_0 = low
					high_0 = high
				else:
					low_1 = low
					high_1 = high
				columns += 1
		# The two forms' coefficients, for the rasteriser's evaluation at single columns.
		var held_b2 := held_twice_b
		var new_b2 := new_twice_b
		# Neighbouring columns of one owner make one run: pushed once, as pushing them one by one would join them.
		var pending_first := first
		var pending_last := first - 1.0
		var pending_item := held
		var column := first
		for z in columns + 1:
			# A stretch up to the zone, where the difference's sign is certain and the same throughout.
			var stretch_last := last
			if z < columns:
				stretch_last = first + (low_0 if z == 0 else low_1) - 1.0
			if column <= stretch_last:
				var u := column - first
				var owner := challenger if (quadratic * u + linear) * u + constant < 0.0 else held
				if owner != pending_item:
					if pending_first <= pending_last:
						_push_run(pending_first, pending_last, pending_item)
					pending_first = column
					pending_item = owner
				pending_last = stretch_last
				column = stretch_last + 1.0
			if z == columns:
				break
			var zone_last := first + (high_0 if z == 0 else high_1)
			while column <= zone_last:
				var t := (column + 0.5) - new_center
				var new_form := t * new_a
				new_form = new_form + new_b2
				new_form = new_form * t
				new_form = new_form + new_c
				if not (new_form > 0.0):
					new_form = 0.0
				t = (column + 0.5) - held_center
				var held_form := t * held_a
				held_form = held_form + held_b2
				held_form = held_form * t
				held_form = held_form + held_c
				if not (held_form > 0.0):
					held_form = 0.0
				var owner := challenger if new_form < held_form else held
				if owner != pending_item:
					if pending_first <= pending_last:
						_push_run(pending_first, pending_last, pending_item)
					pending_first = column
					pending_item = owner
				pending_last = column
				column += 1.0
		_push_run(pending_first, pending_last, pending_item)
