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
## A function answers an empty array for a dab, stroke or image size it refuses.

## Doubles in one span record: row, x_first, x_last, quad_a, quad_b, quad_c, center_x.
const SPAN_FIELDS := 7
## Doubles in one dab: center_x, center_y, radius_x, radius_y, angle.
const DAB_FIELDS := 5
## Centres of one stroke beyond this are refused rather than exhausting memory on a mistyped spacing.
const MAX_STROKE_DABS := 16777216
## Angles within this bound go to the sine's kernels directly; beyond it they fold by whole turns first.
const NOISE_SINE_BOUND := 1647099.0

# Decimal literals in GDScript source can parse to a neighbouring double, so every constant that is not a small
# integer is decoded from its little-endian bytes; a test holds each to its C++ twin.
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
		+ "ec51b81e85ebf13f11ea2d819997913d" # REACH_PER_RADIUS, REACH_PER_MAGNITUDE
		+ "000000000000f03c0000000000007001" # FORM_ERROR_PER_MAGNITUDE, FORM_ERROR_FLOOR
		+ "000000000000b03e000000000000b03e" # SPLIT_SLACK_PER_PIXEL, DOUBLE_ROOT_SHARE
	).hex_decode().to_float64_array()
)

# 2/pi, and 1.5 * 2^52, whose addition rounds a double below 2^51 to an integer.
static var INV_PIO2: float = _bits[0]
static var ROUNDER: float = _bits[1]
# pi/2 in three short parts whose products with a quadrant count are exact, and the rest.
static var PIO2_1: float = _bits[2]
static var PIO2_2: float = _bits[3]
static var PIO2_3: float = _bits[4]
static var PIO2_3T: float = _bits[5]
# Minimax polynomials of sin and cos on [-pi/4, pi/4].
static var S1: float = _bits[6]
static var S2: float = _bits[7]
static var S3: float = _bits[8]
static var S4: float = _bits[9]
static var S5: float = _bits[10]
static var S6: float = _bits[11]
static var C1: float = _bits[12]
static var C2: float = _bits[13]
static var C3: float = _bits[14]
static var C4: float = _bits[15]
static var C5: float = _bits[16]
static var C6: float = _bits[17]
## The double nearest 2 pi.
static var WHOLE_TURN: float = _bits[18]
## Largest distance form any pixel is painted at (the largest squared edge jitter, rounded up).
static var QUICK_REJECT_DIST2: float = _bits[19]
# Headroom of a dab's solved form and of its column ends, for rounding: far below a pixel.
static var FORM_MARGIN: float = _bits[20]
static var COLUMN_MARGIN: float = _bits[21]
static var COLUMN_MARGIN_PER_PIXEL: float = _bits[22]
## Radii outside this range are refused: within it every coefficient stays finite.
static var MIN_DAB_RADIUS: float = _bits[23]
static var MAX_DAB_RADIUS: float = _bits[24]
# A dab's records stay within this many of its larger radius from its centre (sqrt(1.244) is below it), plus
# REACH_PIXELS and a share of the magnitudes for the rows, columns and column margin added for rounding.
static var REACH_PER_RADIUS: float = _bits[25]
static var REACH_PER_MAGNITUDE: float = _bits[26]
const REACH_PIXELS := 3.0
# Bounds of the rounding in comparing two forms along a row: a share of their magnitudes and a floor near 0; a split
# column found by solving is widened by SPLIT_SLACK_PIXELS and a share of its distance, and near a double root
# nothing is narrowed.
static var FORM_ERROR_PER_MAGNITUDE: float = _bits[27]
static var FORM_ERROR_FLOOR: float = _bits[28]
static var SPLIT_SLACK_PER_PIXEL: float = _bits[29]
static var DOUBLE_ROOT_SHARE: float = _bits[30]
const SPLIT_SLACK_PIXELS := 1.0


## The records of one elliptical dab for an image of [param width] x [param height] pixels: one per row that a
## pixel centre within the brush's reach lies on, rows top to bottom.
static func dab_spans(
	cx: float, cy: float, rx: float, ry: float, angle: float, width: int, height: int
) -> PackedFloat64Array:
	var spans := PackedFloat64Array()
	if is_dab_valid(cx, cy, rx, ry, angle) and width >= 1 and height >= 1:
		_append_dab_spans(cx, cy, rx, ry, angle, width, height, spans)
	return spans


## The records of several dabs painted in one call: they do not overlap, and every pixel goes to the dab whose
## distance form is least at its centre (ties to the earlier dab), the one dab that can paint it if any can.
static func footprint_spans(dabs: PackedFloat64Array, width: int, height: int) -> PackedFloat64Array:
	if width < 1 or height < 1:
		return PackedFloat64Array()
	return footprint_spans_in(dabs, Rect2i(0, 0, width, height))


## The records of [method footprint_spans] cut to the pixels of [param region], a rectangle within the image.
## A pixel's records depend only on the dabs that reach it, so a stroke painted one call per pointer move paints
## exactly what one call for the whole stroke paints when each call first restores the new dabs'
## [method footprint_region] to the picture before the stroke and then paints there every dab of the stroke so
## far (the dabs far from the region cost next to nothing).
static func footprint_spans_in(dabs: PackedFloat64Array, region: Rect2i) -> PackedFloat64Array:
	var spans := PackedFloat64Array()
	if dabs.size() % DAB_FIELDS != 0:
		return spans
	for i in range(0, dabs.size(), DAB_FIELDS):
		if not is_dab_valid(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4]):
			return spans
	if region.size.x < 1 or region.size.y < 1:
		return spans
	# Every dab's own records within the region, in dab order: the canvas ends where the region does; its start is
	# cut below.
	var region_x := float(region.position.x)
	var region_y := float(region.position.y)
	var records := PackedFloat64Array()
	for i in range(0, dabs.size(), DAB_FIELDS):
		if not _may_reach(dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], region):
			continue
		var first_new := records.size()
		var kept := first_new
		_append_dab_spans(
			dabs[i], dabs[i + 1], dabs[i + 2], dabs[i + 3], dabs[i + 4], region.end.x, region.end.y, records
		)
		for k in range(first_new, records.size(), SPAN_FIELDS):
			if records[k] < region_y or records[k + 2] < region_x:
				continue
			if records[k + 1] < region_x:
				records[k + 1] = region_x
			for f in SPAN_FIELDS:
				records[kept + f] = records[k + f]
			kept += SPAN_FIELDS
		records.resize(kept)
	if records.is_empty():
		return spans

	# Record indices by row, within a row in dab order: ties go to the earlier dab.
	var record_count := records.size() / SPAN_FIELDS
	var row_first := int(records[0])
	var row_last := row_first
	for k in record_count:
		var row := int(records[k * SPAN_FIELDS])
		row_first = mini(row_first, row)
		row_last = maxi(row_last, row)
	var row_starts := PackedInt32Array()
	row_starts.resize(row_last - row_first + 2)
	row_starts.fill(0)
	for k in record_count:
		row_starts[int(records[k * SPAN_FIELDS]) - row_first + 1] += 1
	for r in range(1, row_starts.size()):
		row_starts[r] += row_starts[r - 1]
	var placed := row_starts.duplicate()
	var order := PackedInt32Array()
	order.resize(record_count)
	for k in record_count:
		var slot := int(records[k * SPAN_FIELDS]) - row_first
		order[placed[slot]] = k
		placed[slot] += 1

	var least_form := PackedFloat64Array()
	var owner := PackedInt32Array()
	for r in row_starts.size() - 1:
		var group_start := row_starts[r]
		var group_end := row_starts[r + 1]
		if group_start == group_end:
			continue
		var first := records[order[group_start] * SPAN_FIELDS + 1]
		var last := records[order[group_start] * SPAN_FIELDS + 2]
		for g in range(group_start, group_end):
			first = minf(first, records[order[g] * SPAN_FIELDS + 1])
			last = maxf(last, records[order[g] * SPAN_FIELDS + 2])
		var columns := int(last - first) + 1
		least_form.resize(columns)
		least_form.fill(INF)
		owner.resize(columns)
		owner.fill(-1)
		for g in range(group_start, group_end):
			var record := order[g]
			var base := record * SPAN_FIELDS
			var quad_a := records[base + 3]
			var twice_quad_b := records[base + 4] + records[base + 4]
			var quad_c := records[base + 5]
			var center_x := records[base + 6]
			var x := records[base + 1]
			var x_last := records[base + 2]
			# Only where neither neighbouring dab of the row is certainly nearer can this one be the nearest. Written
			# out here rather than called: a call per record and neighbour would cost more than it saves.
			var origin := x + 0.5
			var span := x_last - x
			var d := origin - center_x
			var reach := absf(d) if absf(d) > absf(d + span) else absf(d + span)
			var own_linear := (quad_a * d) * 2.0 + twice_quad_b
			var own_constant := (quad_a * d + twice_quad_b) * d + quad_c
			var own_magnitude := (quad_a * reach + absf(twice_quad_b)) * reach + absf(quad_c)
			var cut_first := x
			var cut_last := x_last
			for side in 2:
				var neighbour := g - 1 + 2 * side
				if neighbour < group_start or neighbour >= group_end or cut_first > cut_last:
					continue
				var other := order[neighbour] * SPAN_FIELDS
				var other_a := records[other + 3]
				var other_twice_b := records[other + 4] + records[other + 4]
				var other_c := records[other + 5]
				var other_d := origin - records[other + 6]
				var other_reach := (
					absf(other_d) if absf(other_d) > absf(other_d + span) else absf(other_d + span)
				)
				var other_magnitude := (
					(other_a * other_reach + absf(other_twice_b)) * other_reach + absf(other_c)
				)
				var quadratic := quad_a - other_a
				var linear := own_linear - ((other_a * other_d) * 2.0 + other_twice_b)
				# The difference may be this far above its computed value and the neighbour still not certainly below.
				var constant := (
					(own_constant - ((other_a * other_d + other_twice_b) * other_d + other_c))
					- (FORM_ERROR_PER_MAGNITUDE * (own_magnitude + other_magnitude) + FORM_ERROR_FLOOR)
				)
				# The dab may be the nearest where quadratic u^2 + linear u + constant <= 0: from low to high.
				var low := -INF
				var high := INF
				if quadratic == 0.0:
					if linear > 0.0:
						high = -constant / linear
					elif linear < 0.0:
						low = -constant / linear
					elif constant > 0.0:
						cut_last = cut_first - 1.0
						continue
					else:
						continue
				elif quadratic > 0.0:
					var discriminant := linear * linear - (4.0 * quadratic) * constant
					var scale := linear * linear + absf((4.0 * quadratic) * constant)
					if not (absf(discriminant) > DOUBLE_ROOT_SHARE * scale):
						continue
					if discriminant < 0.0:
						cut_last = cut_first - 1.0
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
				var column_low := floorf(
					(x + low) - (SPLIT_SLACK_PIXELS + absf(low) * SPLIT_SLACK_PER_PIXEL)
				)
				if column_low > cut_first:
					cut_first = column_low
				var column_high := ceilf(
					(x + high) + (SPLIT_SLACK_PIXELS + absf(high) * SPLIT_SLACK_PER_PIXEL)
				)
				if column_high < cut_last:
					cut_last = column_high
			x = cut_first
			x_last = cut_last
			var column := int(x - first)
			while x <= x_last:
				# The rasteriser's own operations and order: the least form here is the least form there.
				var t := (x + 0.5) - center_x
				var p := t * quad_a
				p = p + twice_quad_b
				p = p * t
				p = p + quad_c
				if not (p > 0.0):
					p = 0.0
				# Every form within a record is finite, so the first record to reach a column takes it.
				if p < least_form[column]:
					least_form[column] = p
					owner[column] = record
				x += 1.0
				column += 1
		var run_start := 0
		while run_start < columns:
			var run_owner := owner[run_start]
			var run_end := run_start + 1
			while run_end < columns and owner[run_end] == run_owner:
				run_end += 1
			if run_owner >= 0:
				var base := run_owner * SPAN_FIELDS
				spans.push_back(records[base])
				spans.push_back(first + float(run_start))
				spans.push_back(first + float(run_end - 1))
				spans.push_back(records[base + 3])
				spans.push_back(records[base + 4])
				spans.push_back(records[base + 5])
				spans.push_back(records[base + 6])
			run_start = run_end
	return spans


## The smallest rectangle of the image that holds every pixel of the dabs' records; without area when they have
## none (or a dab is refused).
static func footprint_region(dabs: PackedFloat64Array, width: int, height: int) -> Rect2i:
	var records := PackedFloat64Array()
	if dabs.size() % DAB_FIELDS != 0 or width < 1 or height < 1:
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
## holds one scale of the radii per point, interpolated along each segment (a pen's pressure), or is empty.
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
	if not _is_stroke_valid(points, radius_scales, rx, ry, angle, spacing, first_along):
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
	var shifted := x * INV_PIO2 + ROUNDER
	var n := shifted - ROUNDER
	# x - n pi/2 as a head and a tail, each step's rounding error carried.
	var r1 := x - n * PIO2_1
	var w := n * PIO2_2
	var r2 := r1 - w
	var e2 := (r1 - r2) - w
	w = n * PIO2_3
	var r3 := r2 - w
	var e3 := (r2 - r3) - w
	var tail := (n * PIO2_3T - e3) - e2
	var y := r3 - tail
	var y_tail := (r3 - y) - tail

	var z := y * y
	var z2 := z * z
	var sin_poly := (S2 + z * (S3 + z * S4)) + (z * z2) * (S5 + z * S6)
	var cube := z * y
	var sine := y - ((z * (0.5 * y_tail - cube * sin_poly) - y_tail) - cube * S1)
	var cos_poly := z * (C1 + z * (C2 + z * C3)) + (z2 * z2) * (C4 + z * (C5 + z * C6))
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
		var limit := QUICK_REJECT_DIST2 + FORM_MARGIN * (1.0 + quad_c)
		var discriminant := quad_a * limit - (v * v) * inverse_radius_product
		if discriminant >= 0.0:
			var t_middle := -quad_b / quad_a
			var t_half_width := sqrt(discriminant) / quad_a
			var column_margin := (
				COLUMN_MARGIN + (absf(cx) + absf(t_middle) + t_half_width) * COLUMN_MARGIN_PER_PIXEL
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


# Whether a dab's records could reach into the region; false only where they certainly do not.
static func _may_reach(cx: float, cy: float, rx: float, ry: float, region: Rect2i) -> bool:
	var radius := rx if rx > ry else ry
	var reach := radius * REACH_PER_RADIUS + REACH_PIXELS + (absf(cx) + absf(cy) + radius) * REACH_PER_MAGNITUDE
	return (
		cx + reach >= float(region.position.x)
		and cx - reach <= float(region.position.x) + float(region.size.x)
		and cy + reach >= float(region.position.y)
		and cy - reach <= float(region.position.y) + float(region.size.y)
	)


static func _is_stroke_valid(
	points: PackedFloat64Array,
	radius_scales: PackedFloat64Array,
	rx: float,
	ry: float,
	angle: float,
	spacing: float,
	first_along: float
) -> bool:
	var point_count := points.size() / 2
	if point_count < 1 or points.size() % 2 != 0:
		return false
	for value in points:
		if not is_finite(value):
			return false
	if not (spacing > 0.0) or not is_finite(spacing):
		return false
	if not (first_along >= 0.0) or not is_finite(first_along):
		return false
	var total_length := 0.0
	for i in range(1, point_count):
		total_length += _segment_length(
			points[2 * i - 2], points[2 * i - 1], points[2 * i], points[2 * i + 1]
		)
	# Also catches a length that overflowed to infinity.
	if not (total_length / spacing < float(MAX_STROKE_DABS)):
		return false
	if not radius_scales.is_empty() and radius_scales.size() != point_count:
		return false
	for i in point_count:
		var scale := 1.0 if radius_scales.is_empty() else radius_scales[i]
		if not (scale > 0.0) or not is_finite(scale):
			return false
		# Scales in between lie between these, so every dab of the stroke is valid too.
		if not is_dab_valid(points[2 * i], points[2 * i + 1], rx * scale, ry * scale, angle):
			return false
	return true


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
