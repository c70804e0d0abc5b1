#include "daubwell_tools/stroke_footprint.h"

#include <algorithm>
#include <cmath>

#include "daubwell_tools/row_envelope.h"

namespace daubwell_tools {

namespace {

// The bounds of an element's records are taken at this level, above the reject level's 1.244 and its margins, and
// a pixel wider.
constexpr double BOUNDS_LEVEL = 1.25;
// The line form's reach is solved at this level, the reject level with the records' headroom for rounding.
constexpr double LINE_REACH_LEVEL = QUICK_REJECT_DIST2 + FORM_MARGIN;

// Headroom of an element's bounds, in pixels and a share of the magnitudes, for the rounding of the records' own
// column and row ends (far below it).
constexpr double BOUNDS_SLACK = 1e-6;
constexpr double BOUNDS_SLACK_PER_PIXEL = 1e-12;

// The whole columns (or rows) whose centres lie within p_low to p_high of p_center.
void centres_within(double p_center, double p_low, double p_high, double &r_first, double &r_last) {
	const double slack =
			BOUNDS_SLACK + (std::fabs(p_center) + std::fabs(p_low) + std::fabs(p_high)) * BOUNDS_SLACK_PER_PIXEL;
	r_first = std::ceil(((p_center - 0.5) + p_low) - slack);
	r_last = std::floor(((p_center - 0.5) + p_high) + slack);
}

} // namespace

PixelRegion region_union(const PixelRegion &p_one, const PixelRegion &p_other) {
	if (p_one.width < 1 || p_one.height < 1) {
		return p_other;
	}
	if (p_other.width < 1 || p_other.height < 1) {
		return p_one;
	}
	const int64_t x = std::min(p_one.x, p_other.x);
	const int64_t y = std::min(p_one.y, p_other.y);
	const int64_t x_end = std::max(int64_t(p_one.x) + p_one.width, int64_t(p_other.x) + p_other.width);
	const int64_t y_end = std::max(int64_t(p_one.y) + p_one.height, int64_t(p_other.y) + p_other.height);
	return { int32_t(x), int32_t(y), int32_t(x_end - x), int32_t(y_end - y) };
}

Footprint::Footprint(const CanvasSize &p_canvas) :
	canvas_(p_canvas), tiles_across_(int32_t((int64_t(p_canvas.width) + FOOTPRINT_TILE - 1) / FOOTPRINT_TILE)) {}

PixelRegion Footprint::add_dab(const Dab &p_dab) {
	Element element{};
	element.kind = Element::DAB;
	element.dab_rows = DabRows(p_dab);
	element.slab_before = -1;
	element.slab_after = -1;
	element.joint_before = -1;
	element.joint_after = -1;
	elements_.push_back(element);
	bound_point(elements_.back());
	pair_with_dab_before(elements_.size() - 1);
	if (elements_.size() > 1) {
		forget_slices(elements_.size() - 2); // the dab before is cut by the line the two share
	}
	return index(elements_.size() - 1);
}

void Footprint::pair_with_dab_before(size_t p_dab) {
	Element &later = elements_[p_dab];
	later.has_pair = false;
	if (p_dab == 0 || elements_[p_dab - 1].kind != Element::DAB) {
		return;
	}
	const Element &earlier = elements_[p_dab - 1];
	const DabRows &rows = later.dab_rows;
	const DabRows &before = earlier.dab_rows;
	if (!(rows.quad_a == before.quad_a && rows.sin_angle == before.sin_angle && rows.cos_angle == before.cos_angle &&
				rows.inverse_radius_difference == before.inverse_radius_difference &&
				rows.quad_c_per_v2 == before.quad_c_per_v2)) {
		return;
	}
	// One brush: the forms' difference is linear in the pixel, -2 m·(p - mid) for m = M (c_later - c_earlier) and
	// mid the centres' midpoint, so the later dab is certainly nearer where m·(p - mid) exceeds the error of both
	// forms (twice, for the rounding of what follows), the earlier one where it is below minus that.
	const double metric_b = (rows.sin_angle * rows.cos_angle) * rows.inverse_radius_difference;
	const double delta_x = rows.center_x - before.center_x;
	const double delta_y = rows.center_y - before.center_y;
	const double m_x = rows.quad_a * delta_x + metric_b * delta_y;
	const double m_y = metric_b * delta_x + rows.quad_c_per_v2 * delta_y;
	const double m_x_scale = std::fabs(rows.quad_a * delta_x) + std::fabs(metric_b * delta_y);
	const double m_y_scale = std::fabs(metric_b * delta_x) + std::fabs(rows.quad_c_per_v2 * delta_y);
	if (!(std::fabs(m_x) >= DOUBLE_ROOT_SHARE * m_x_scale && m_x != 0.0)) {
		return; // the line runs along the rows, or cannot be told from them: the row resolver narrows them
	}
	// The largest offsets from either centre of the pixels either dab covers, and the forms' magnitudes there.
	const auto offset = [](double p_center, double p_first, double p_last) {
		const double low = p_center - p_first;
		const double high = (p_last + 1.0) - p_center;
		return low > high ? low : high;
	};
	const double reach_x = std::max(offset(rows.center_x, later.column_first, later.column_last),
								   offset(before.center_x, earlier.column_first, earlier.column_last)) +
			std::fabs(delta_x);
	const double reach_y = std::max(offset(rows.center_y, later.row_first, later.row_last),
								   offset(before.center_y, earlier.row_first, earlier.row_last)) +
			std::fabs(delta_y);
	const double magnitude = (rows.quad_a * reach_x + 2.0 * std::fabs(metric_b) * reach_y) * reach_x +
			rows.quad_c_per_v2 * reach_y * reach_y;
	const double error = 2.0 * (FORM_ERROR_PER_MAGNITUDE * (magnitude + magnitude) + FORM_ERROR_FLOOR);
	const double mid_x = 0.5 * (before.center_x + rows.center_x);
	const double mid_y = 0.5 * (before.center_y + rows.center_y);
	// m_x (x + 0.5 - mid_x) + m_y (y + 0.5 - mid_y) = ±error at column x = start + slope·y, give or take the
	// rounding of it all: a share of the magnitudes, far below PAIR_SLACK_PIXELS.
	const double row_term = m_y * (0.5 - mid_y);
	const double slope = -(m_y / m_x);
	const double later_nearer = (mid_x - 0.5) + (error - row_term) / m_x;
	const double earlier_nearer = (mid_x - 0.5) + (-error - row_term) / m_x;
	const double rows_reach = std::max(std::max(std::fabs(later.row_first), std::fabs(later.row_last)),
									  std::max(std::fabs(earlier.row_first), std::fabs(earlier.row_last))) +
			1.0;
	const double slack = PAIR_SLACK_PIXELS +
			((std::fabs(mid_x) + std::fabs(later_nearer)) + std::fabs(earlier_nearer) + std::fabs(slope) * rows_reach +
					(m_y_scale / std::fabs(m_x)) * reach_y) *
					SPLIT_SLACK_PER_PIXEL;
	if (!(slack <= MAX_PAIR_SLACK)) {
		return;
	}
	later.has_pair = true;
	later.pair_rightward = m_x > 0.0;
	later.pair_slope = slope;
	later.pair_earlier_bound = later.pair_rightward ? later_nearer + slack : later_nearer - slack;
	later.pair_later_bound = later.pair_rightward ? earlier_nearer - slack : earlier_nearer + slack;
}

void Footprint::trim_by_pairs(size_t p_dab, double p_row, double &r_first, double &r_last) const {
	const Element &element = elements_[p_dab];
	if (element.has_pair) {
		// The dab before is certainly nearer beyond the bound, on its own side.
		const double at = element.pair_later_bound + element.pair_slope * p_row;
		if (element.pair_rightward) {
			const double start = std::ceil(at);
			if (start > r_first) {
				r_first = start;
			}
		} else {
			const double end = std::floor(at);
			if (end < r_last) {
				r_last = end;
			}
		}
	}
	if (p_dab + 1 < elements_.size() && elements_[p_dab + 1].has_pair) {
		const Element &after = elements_[p_dab + 1];
		const double at = after.pair_earlier_bound + after.pair_slope * p_row;
		if (after.pair_rightward) {
			const double end = std::floor(at);
			if (end < r_last) {
				r_last = end;
			}
		} else {
			const double start = std::ceil(at);
			if (start > r_first) {
				r_first = start;
			}
		}
	}
}

PixelRegion Footprint::add_path_point(const Dab &p_dab, int64_t p_slab_before) {
	Element element{};
	element.kind = Element::PATH_POINT;
	element.dab_rows = DabRows(p_dab);
	element.slab_before = p_slab_before;
	element.slab_after = -1;
	element.joint_before = -1;
	element.joint_after = -1;
	elements_.push_back(element);
	bound_point(elements_.back());
	return index(elements_.size() - 1);
}

void Footprint::bound_point(Element &r_point) const {
	// The bounds of the ellipse at BOUNDS_LEVEL beyond the perpendiculars of the point's slabs: its extreme points
	// there, the ends of the perpendiculars' chords that lie beyond the other one, and the centre.
	const DabRows &rows = r_point.dab_rows;
	const double metric_b = (rows.sin_angle * rows.cos_angle) * rows.inverse_radius_difference;
	const double det = rows.inverse_radius_product;
	const double across_x = std::sqrt(BOUNDS_LEVEL * (rows.quad_c_per_v2 / det));
	const double across_y = std::sqrt(BOUNDS_LEVEL * (rows.quad_a / det));
	double candidates[9][2] = { { 0.0, 0.0 }, { across_x, (-metric_b / rows.quad_c_per_v2) * across_x },
		{ -across_x, (metric_b / rows.quad_c_per_v2) * across_x }, { (-metric_b / rows.quad_a) * across_y, across_y },
		{ (metric_b / rows.quad_a) * across_y, -across_y } };
	int count = 5;
	// (M·d) of the slab before, which the point keeps ahead of, and of the slab after, which it keeps behind.
	const Element *const slabs[2] = { r_point.slab_before >= 0 ? &elements_[size_t(r_point.slab_before)] : nullptr,
		r_point.slab_after >= 0 ? &elements_[size_t(r_point.slab_after)] : nullptr };
	for (const Element *slab : slabs) {
		if (slab == nullptr) {
			continue;
		}
		// Along the perpendicular, (gy, -gx) for g = M·d, to the ellipse.
		const double chord_x = slab->metric_delta_y;
		const double chord_y = -slab->metric_delta_x;
		const double chord_form = (rows.quad_a * chord_x + (metric_b + metric_b) * chord_y) * chord_x +
				(rows.quad_c_per_v2 * chord_y) * chord_y;
		const double reach = std::sqrt(BOUNDS_LEVEL / chord_form);
		candidates[count][0] = chord_x * reach;
		candidates[count][1] = chord_y * reach;
		candidates[count + 1][0] = -chord_x * reach;
		candidates[count + 1][1] = -chord_y * reach;
		count += 2;
	}
	double low_x = 0.0;
	double high_x = 0.0;
	double low_y = 0.0;
	double high_y = 0.0;
	for (int c = 1; c < count; c++) {
		const double x = candidates[c][0];
		const double y = candidates[c][1];
		// A chord's ends lie on their own perpendicular; within rounding of the other one, they count as beyond it.
		bool kept = true;
		for (int side = 0; side < 2; side++) {
			const Element *slab = slabs[side];
			if (slab == nullptr) {
				continue;
			}
			const double along = x * slab->metric_delta_x + y * slab->metric_delta_y;
			const double tolerance = 1e-9 * (std::fabs(x * slab->metric_delta_x) + std::fabs(y * slab->metric_delta_y));
			kept = kept && (side == 0 ? along >= -tolerance : along <= tolerance);
		}
		if (!kept) {
			continue;
		}
		low_x = x < low_x ? x : low_x;
		high_x = x > high_x ? x : high_x;
		low_y = y < low_y ? y : low_y;
		high_y = y > high_y ? y : high_y;
	}
	centres_within(rows.center_x, low_x, high_x, r_point.column_first, r_point.column_last);
	centres_within(rows.center_y, low_y, high_y, r_point.row_first, r_point.row_last);
}

PixelRegion Footprint::add_slab(const Point &p_from, const Point &p_to, const Dab &p_shape) {
	Element element{};
	element.kind = Element::SLAB;
	element.slab_before = -1;
	element.slab_after = -1;
	element.joint_before = -1; // no corners yet
	element.joint_after = -1;
	// The brush metric M = [[A, B], [B, C]]: a dab's form is u·M·u for the offset u from its centre.
	const DabRows metric(p_shape);
	const double metric_a = metric.quad_a;
	const double metric_b = (metric.sin_angle * metric.cos_angle) * metric.inverse_radius_difference;
	const double metric_c = metric.quad_c_per_v2;
	element.from_x = p_from.x;
	element.from_y = p_from.y;
	element.delta_x = p_to.x - p_from.x;
	element.delta_y = p_to.y - p_from.y;
	element.metric_delta_x = metric_a * element.delta_x + metric_b * element.delta_y;
	element.metric_delta_y = metric_b * element.delta_x + metric_c * element.delta_y;
	element.delta_form = element.delta_x * element.metric_delta_x + element.delta_y * element.metric_delta_y;
	// The squared distance to the line in the metric is det M · cross(u, d)² / d·M·d, det M = 1/(rx²·ry²).
	element.line_scale = metric.inverse_radius_product / element.delta_form;
	element.line_scale_delta_y = element.line_scale * element.delta_y;
	element.quad_a = element.line_scale_delta_y * element.delta_y;
	element.reach = std::sqrt(LINE_REACH_LEVEL / element.line_scale);

	// The bounds of the parallelogram between the perpendiculars where the line form reaches BOUNDS_LEVEL: the two
	// ends moved either way along the perpendicular, (gy, -gx) for g = M·d, by the reach.
	const double across = std::sqrt(BOUNDS_LEVEL / element.line_scale) / element.delta_form;
	const double offset_x = std::fabs(element.metric_delta_y * across);
	const double offset_y = std::fabs(element.metric_delta_x * across);
	const double low_x = p_from.x < p_to.x ? p_from.x : p_to.x;
	const double high_x = p_from.x < p_to.x ? p_to.x : p_from.x;
	const double low_y = p_from.y < p_to.y ? p_from.y : p_to.y;
	const double high_y = p_from.y < p_to.y ? p_to.y : p_from.y;
	centres_within(low_x, -offset_x, (high_x - low_x) + offset_x, element.column_first, element.column_last);
	centres_within(low_y, -offset_y, (high_y - low_y) + offset_y, element.row_first, element.row_last);
	elements_.push_back(element);
	return index(elements_.size() - 1);
}

void Footprint::start_slab_at(size_t p_point, size_t p_slab) {
	forget_slices(p_point);
	// The point now keeps to a wedge: its bounds shrink to it (its squares in the index stay, a few too many).
	elements_[p_point].slab_after = int64_t(p_slab);
	bound_point(elements_[p_point]);
}

PixelRegion Footprint::index(size_t p_element) {
	const Element &element = elements_[p_element];
	// The bounds on the canvas, in whole tiles; nothing when they miss it.
	const double last_column = (double)canvas_.width - 1.0;
	const double last_row = (double)canvas_.height - 1.0;
	if (!(element.column_last >= 0.0 && element.row_last >= 0.0 && element.column_first <= last_column &&
				element.row_first <= last_row)) {
		return {};
	}
	const int32_t column_first = element.column_first > 0.0 ? int32_t(element.column_first) : 0;
	const int32_t column_last = element.column_last < last_column ? int32_t(element.column_last) : canvas_.width - 1;
	const int32_t row_first = element.row_first > 0.0 ? int32_t(element.row_first) : 0;
	const int32_t row_last = element.row_last < last_row ? int32_t(element.row_last) : canvas_.height - 1;
	for (int32_t tile_row = row_first / FOOTPRINT_TILE; tile_row <= row_last / FOOTPRINT_TILE; tile_row++) {
		for (int32_t tile_column = column_first / FOOTPRINT_TILE; tile_column <= column_last / FOOTPRINT_TILE;
				tile_column++) {
			tiles_[int64_t(tile_row) * tiles_across_ + tile_column].push_back(uint32_t(p_element));
		}
	}
	return { column_first, row_first, column_last - column_first + 1, row_last - row_first + 1 };
}

bool Footprint::slab_domain(const Element &p_slab, double p_row, double &r_first, double &r_last) const {
	// The nearest point of the line lies within the segment where 0 <= u·M·d <= d·M·d, u the offset from its start.
	const double v = (p_row + 0.5) - p_slab.from_y;
	const double row_term = v * p_slab.metric_delta_y;
	if (p_slab.metric_delta_x == 0.0) {
		if (!(row_term >= 0.0 && row_term <= p_slab.delta_form)) {
			return false;
		}
		r_first = -INFINITY;
		r_last = INFINITY;
		return true;
	}
	const double at_start = -row_term / p_slab.metric_delta_x;
	const double at_end = (p_slab.delta_form - row_term) / p_slab.metric_delta_x;
	const double low = at_start < at_end ? at_start : at_end;
	const double high = at_start < at_end ? at_end : at_start;
	// Column x has its centre at u = (x + 0.5) - from_x.
	r_first = std::ceil((p_slab.from_x - 0.5) + low);
	r_last = std::floor((p_slab.from_x - 0.5) + high);
	return r_first <= r_last;
}

void Footprint::keep_beyond(
		const Element &p_slab, double p_row, bool p_beyond_end, double &r_first, double &r_last) const {
	// The columns beyond the perpendicular through the slab's end (or start), on the side away from the slab, cut at
	// the column the slab's own domain stops at, so that the two share no column and leave none between them.
	const double v = (p_row + 0.5) - p_slab.from_y;
	const double row_term = v * p_slab.metric_delta_y;
	if (p_slab.metric_delta_x == 0.0) {
		const bool beyond = p_beyond_end ? row_term > p_slab.delta_form : row_term < 0.0;
		if (!beyond) {
			r_last = r_first - 1.0;
		}
		return;
	}
	const double at_perpendicular = ((p_beyond_end ? p_slab.delta_form : 0.0) - row_term) / p_slab.metric_delta_x;
	// Beyond the end the projection grows: toward higher columns when (M·d).x is positive.
	const bool higher = (p_slab.metric_delta_x > 0.0) == p_beyond_end;
	if (higher) {
		const double first = std::floor((p_slab.from_x - 0.5) + at_perpendicular) + 1.0;
		if (first > r_first) {
			r_first = first;
		}
	} else {
		const double last = std::ceil((p_slab.from_x - 0.5) + at_perpendicular) - 1.0;
		if (last < r_last) {
			r_last = last;
		}
	}
}

void Footprint::join_slabs(size_t p_before, size_t p_after) {
	forget_slices(p_before);
	forget_slices(p_after);
	const Element &before = elements_[p_before];
	const Element &after = elements_[p_after];
	// The directions in units of the metric: the bisector of the two lines through the corner, inside it.
	const double before_length = std::sqrt(before.delta_form);
	const double after_length = std::sqrt(after.delta_form);
	const double before_x = before.delta_x / before_length;
	const double before_y = before.delta_y / before_length;
	const double after_x = after.delta_x / after_length;
	const double after_y = after.delta_y / after_length;
	const double turn = before_x * after_y - before_y * after_x;
	// Hardly a turn: the two overlap by a column or so, which the row resolver settles.
	if (!(std::fabs(turn) > MIN_JOINT_TURN)) {
		return;
	}
	joints_.push_back(Joint{ after.from_x, after.from_y, before_x - after_x, before_y - after_y,
			turn > 0.0 ? 1.0 : -1.0, uint32_t(p_before), uint32_t(p_after) });
	elements_[p_before].joint_after = int64_t(joints_.size() - 1);
	elements_[p_after].joint_before = int64_t(joints_.size() - 1);
}

bool Footprint::joint_share(const Joint &p_joint, bool p_of_after, double p_row, double p_first, double p_last,
		double &r_first, double &r_last) const {
	// The columns on the far side of the bisector, that of the other slab: the slab after's side is where
	// turn · cross(b, u) > 0, u the offset of the pixel centre from the corner; the slab before keeps the bisector
	// itself, as the earlier element. Only where they meet the slab's own columns (p_first to p_last) do they matter.
	r_first = p_first;
	r_last = p_last;
	const double v = (p_row + 0.5) - p_joint.y;
	const double turn_y = p_joint.turn * p_joint.bisector_y;
	if (turn_y == 0.0) {
		const bool after_side = p_joint.turn * (p_joint.bisector_x * v) > 0.0;
		if (after_side == p_of_after) {
			return false;
		}
	} else {
		const double crossing = (p_joint.x - 0.5) + (p_joint.bisector_x * v) / p_joint.bisector_y;
		// The slab after's side lies below the crossing where turn · by > 0.
		const bool after_below = turn_y > 0.0;
		if (after_below != p_of_after) {
			const double last = after_below ? std::ceil(crossing) - 1.0 : std::floor(crossing);
			if (last < r_last) {
				r_last = last;
			}
		} else {
			const double first = after_below ? std::ceil(crossing) : std::floor(crossing) + 1.0;
			if (first > r_first) {
				r_first = first;
			}
		}
		if (r_first > r_last) {
			return false;
		}
	}
	// And only within the other slab's domain on the row do the two share pixels.
	double other_first = 0.0;
	double other_last = 0.0;
	if (!slab_domain(
				elements_[p_of_after ? p_joint.slab_before : p_joint.slab_after], p_row, other_first, other_last)) {
		return false;
	}
	if (other_first > r_first) {
		r_first = other_first;
	}
	if (other_last < r_last) {
		r_last = other_last;
	}
	return r_first <= r_last;
}

bool Footprint::slab_columns(const Element &p_slab, double p_row, double &r_first, double &r_last) const {
	if (!slab_domain(p_slab, p_row, r_first, r_last)) {
		return false;
	}
	// Within the line form's reach: |cross(u, d)| = |u·dy - v·dx| up to the reach.
	const double v = (p_row + 0.5) - p_slab.from_y;
	const double row_cross = v * p_slab.delta_x;
	if (p_slab.delta_y == 0.0) {
		return (row_cross * row_cross) * p_slab.line_scale <= LINE_REACH_LEVEL;
	}
	const double at_one_side = (row_cross - p_slab.reach) / p_slab.delta_y;
	const double at_other_side = (row_cross + p_slab.reach) / p_slab.delta_y;
	const double low = at_one_side < at_other_side ? at_one_side : at_other_side;
	const double high = at_one_side < at_other_side ? at_other_side : at_one_side;
	const double column_margin =
			COLUMN_MARGIN + (std::fabs(p_slab.from_x) + std::fabs(low) + std::fabs(high)) * COLUMN_MARGIN_PER_PIXEL;
	const double reach_first = std::ceil(((p_slab.from_x - 0.5) + low) - column_margin);
	const double reach_last = std::floor(((p_slab.from_x - 0.5) + high) + column_margin);
	if (reach_first > r_first) {
		r_first = reach_first;
	}
	if (reach_last < r_last) {
		r_last = reach_last;
	}
	return r_first <= r_last;
}

void Footprint::push_slice(
		RowSlice p_slice, double p_region_x, double p_region_last_x, std::vector<RowSlice> &r_slices) {
	if (p_slice.first < 0.0) {
		p_slice.first = 0.0;
	}
	if (p_slice.first < p_region_x) {
		p_slice.first = p_region_x;
	}
	if (p_slice.last > p_region_last_x) {
		p_slice.last = p_region_last_x;
	}
	if (p_slice.first > p_slice.last) {
		return;
	}
	// No negative zero reaches a record.
	p_slice.first = p_slice.first + 0.0;
	p_slice.last = p_slice.last + 0.0;
	r_slices.push_back(p_slice);
}

void Footprint::append_element_slices(uint32_t p_index, double p_row_first, double p_row_last, double p_region_x,
		double p_region_last_x, std::vector<RowSlice> &r_slices) const {
	const Element &element = elements_[p_index];
	const uint32_t index = p_index;
	const double region_x = p_region_x;
	const double region_last_x = p_region_last_x;
	std::vector<RowSlice> &slices = r_slices;
	for (double row = p_row_first; row <= p_row_last; row += 1.0) {
		RowSlice slice{ row, index, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
		if (element.kind == Element::PATH_POINT) {
			// Its wedge first: away from corners it is at most a column wide, and mostly empty.
			double wedge_first = -INFINITY;
			double wedge_last = INFINITY;
			if (element.slab_before >= 0) {
				keep_beyond(elements_[size_t(element.slab_before)], row, true, wedge_first, wedge_last);
			}
			if (element.slab_after >= 0) {
				keep_beyond(elements_[size_t(element.slab_after)], row, false, wedge_first, wedge_last);
			}
			if (!(wedge_first <= wedge_last && wedge_first <= region_last_x && wedge_last >= region_x)) {
				continue;
			}
			if (!element.dab_rows.row_record(row, slice.first, slice.last, slice.quad_b, slice.quad_c)) {
				continue;
			}
			if (wedge_first > slice.first) {
				slice.first = wedge_first;
			}
			if (wedge_last < slice.last) {
				slice.last = wedge_last;
			}
			slice.quad_a = element.dab_rows.quad_a;
			slice.center_x = element.dab_rows.center_x;
		} else if (element.kind == Element::SLAB) {
			if (!slab_columns(element, row, slice.first, slice.last)) {
				continue;
			}
			// The record's centre half a pixel into its first column, so that t is a whole number and a shift of
			// the records by whole pixels (a tile's origin) is exact.
			slice.center_x = slice.first + 0.5;
			const double v = (row + 0.5) - element.from_y;
			const double cross = (slice.center_x - element.from_x) * element.delta_y - v * element.delta_x;
			slice.quad_a = element.quad_a;
			slice.quad_b = element.line_scale_delta_y * cross;
			slice.quad_c = (element.line_scale * cross) * cross;
			if (element.joint_before >= 0 || element.joint_after >= 0) {
				// The corners' shares of the next or previous slab come out: up to three pieces.
				double cut_first[2];
				double cut_last[2];
				int cuts = 0;
				if (element.joint_before >= 0 &&
						joint_share(joints_[size_t(element.joint_before)], true, row, slice.first, slice.last,
								cut_first[cuts], cut_last[cuts])) {
					cuts++;
				}
				if (element.joint_after >= 0 &&
						joint_share(joints_[size_t(element.joint_after)], false, row, slice.first, slice.last,
								cut_first[cuts], cut_last[cuts])) {
					cuts++;
				}
				if (cuts == 2 && cut_first[1] < cut_first[0]) {
					std::swap(cut_first[0], cut_first[1]);
					std::swap(cut_last[0], cut_last[1]);
				}
				const double last = slice.last;
				for (int c = 0; c < cuts && slice.first <= last; c++) {
					RowSlice piece = slice;
					if (cut_first[c] - 1.0 < piece.last) {
						piece.last = cut_first[c] - 1.0;
					}
					if (cut_last[c] + 1.0 > slice.first) {
						slice.first = cut_last[c] + 1.0;
					}
					push_slice(piece, region_x, region_last_x, slices);
				}
				push_slice(slice, region_x, region_last_x, slices);
				continue;
			}
		} else {
			if (!element.dab_rows.row_record(row, slice.first, slice.last, slice.quad_b, slice.quad_c)) {
				continue;
			}
			// Beyond the lines shared with the dabs before and after, those are certainly nearer.
			trim_by_pairs(index, row, slice.first, slice.last);
			slice.quad_a = element.dab_rows.quad_a;
			slice.center_x = element.dab_rows.center_x;
		}
		push_slice(slice, region_x, region_last_x, slices);
	}
}

void Footprint::append_kept_slices(uint32_t p_index, double p_row_first, double p_row_last, double p_region_x,
		double p_region_last_x, std::vector<RowSlice> &r_slices) const {
	if (p_row_first > p_row_last) {
		return; // the element's rows miss the region's
	}
	auto found = kept_.find(p_index);
	if (found == kept_.end()) {
		const Element &element = elements_[p_index];
		KeptSlices kept;
		// No negative zero: rows reach the records.
		kept.first_row = element.row_first > 0.0 ? element.row_first : 0.0;
		const double last_row =
				element.row_last < (double)canvas_.height - 1.0 ? element.row_last : (double)canvas_.height - 1.0;
		append_element_slices(p_index, kept.first_row, last_row, 0.0, (double)canvas_.width - 1.0, kept.slices);
		// Where each row's slices start.
		const size_t rows = size_t(last_row - kept.first_row) + 1;
		kept.starts.resize(rows + 1);
		size_t slice = 0;
		for (size_t r = 0; r <= rows; r++) {
			while (slice < kept.slices.size() && kept.slices[slice].row < kept.first_row + (double)r) {
				slice++;
			}
			kept.starts[r] = slice;
		}
		kept_slices_ += kept.slices.size() + 1;
		if (kept_slices_ > MAX_KEPT_SLICES) {
			kept_.clear();
			kept_slices_ = kept.slices.size() + 1;
		}
		found = kept_.emplace(p_index, std::move(kept)).first;
	}
	const KeptSlices &kept = found->second;
	const size_t from = kept.starts[size_t(p_row_first - kept.first_row)];
	const size_t to = kept.starts[size_t(p_row_last - kept.first_row) + 1];
	for (size_t k = from; k < to; k++) {
		const RowSlice &slice = kept.slices[k];
		if (slice.first >= p_region_x && slice.last <= p_region_last_x) {
			r_slices.push_back(slice);
			continue;
		}
		RowSlice cut = slice;
		if (cut.first < p_region_x) {
			cut.first = p_region_x;
		}
		if (cut.last > p_region_last_x) {
			cut.last = p_region_last_x;
		}
		if (cut.first <= cut.last) {
			cut.first = cut.first + 0.0;
			cut.last = cut.last + 0.0;
			r_slices.push_back(cut);
		}
	}
}

void Footprint::forget_slices(size_t p_element) {
	const auto found = kept_.find(uint32_t(p_element));
	if (found != kept_.end()) {
		kept_slices_ -= found->second.slices.size() + 1;
		kept_.erase(found);
	}
}

void Footprint::append_spans_in(const PixelRegion &p_region, std::vector<double> &r_spans) const {
	// The region on the canvas.
	const int64_t x = std::max<int64_t>(p_region.x, 0);
	const int64_t y = std::max<int64_t>(p_region.y, 0);
	const int64_t x_end = std::min<int64_t>(int64_t(p_region.x) + p_region.width, canvas_.width);
	const int64_t y_end = std::min<int64_t>(int64_t(p_region.y) + p_region.height, canvas_.height);
	if (x >= x_end || y >= y_end) {
		return;
	}
	const double region_x = (double)x;
	const double region_last_x = (double)(x_end - 1);
	const double region_y = (double)y;
	const double region_last_y = (double)(y_end - 1);

	// The elements whose bounds may meet the region, in footprint order.
	std::vector<uint32_t> &candidates = scratch_.candidates;
	candidates.clear();
	for (int64_t tile_row = y / FOOTPRINT_TILE; tile_row <= (y_end - 1) / FOOTPRINT_TILE; tile_row++) {
		for (int64_t tile_column = x / FOOTPRINT_TILE; tile_column <= (x_end - 1) / FOOTPRINT_TILE; tile_column++) {
			const auto found = tiles_.find(tile_row * tiles_across_ + tile_column);
			if (found != tiles_.end()) {
				candidates.insert(candidates.end(), found->second.begin(), found->second.end());
			}
		}
	}
	std::sort(candidates.begin(), candidates.end());
	candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

	// Every element's columns on every row of the region, element by element.
	std::vector<RowSlice> &slices = scratch_.slices;
	slices.clear();
	for (const uint32_t index : candidates) {
		const Element &element = elements_[index];
		if (element.column_last < region_x || element.column_first > region_last_x) {
			continue; // in a square the region meets, but beside it
		}
		const double row_first = element.row_first > region_y ? element.row_first : region_y;
		const double row_last = element.row_last < region_last_y ? element.row_last : region_last_y;
		if (keeps_slices_) {
			append_kept_slices(index, row_first, row_last, region_x, region_last_x, slices);
		} else {
			append_element_slices(index, row_first, row_last, region_x, region_last_x, slices);
		}
	}

	// By row, within a row in footprint order.
	const size_t rows = size_t(y_end - y);
	std::vector<size_t> &row_starts = scratch_.row_starts;
	row_starts.assign(rows + 1, 0);
	for (const RowSlice &slice : slices) {
		row_starts[size_t(slice.row - region_y) + 1]++;
	}
	for (size_t r = 1; r <= rows; r++) {
		row_starts[r] += row_starts[r - 1];
	}
	std::vector<size_t> &placed = scratch_.placed;
	placed.assign(row_starts.begin(), row_starts.end() - 1);
	std::vector<uint32_t> &order = scratch_.order;
	order.resize(slices.size());
	for (size_t i = 0; i < slices.size(); i++) {
		order[placed[size_t(slices[i].row - region_y)]++] = uint32_t(i);
	}

	std::vector<RowItem> &items = scratch_.items;
	std::vector<RowItem> &narrowed = scratch_.narrowed;
	RowEnvelopeScratch &scratch = scratch_.envelope;
	for (size_t r = 0; r < rows; r++) {
		if (row_starts[r] == row_starts[r + 1]) {
			continue;
		}
		items.clear();
		bool has_dabs = false;
		for (size_t k = row_starts[r]; k < row_starts[r + 1]; k++) {
			const RowSlice &slice = slices[order[k]];
			items.push_back(RowItem{
					slice.first, slice.last, slice.quad_a, slice.quad_b, slice.quad_c, slice.center_x, slice.element });
			has_dabs = has_dabs || elements_[slice.element].kind == Element::DAB;
		}
		if (!has_dabs) {
			append_row_envelope(region_y + (double)r, items, scratch, r_spans);
			continue;
		}
		// A dab can be the nearest only where neither neighbouring dab of the row is certainly nearer; the line it
		// shares with the dab before or after, where it has one, has already narrowed it.
		narrowed.clear();
		for (size_t k = 0; k < items.size(); k++) {
			RowItem item = items[k];
			if (elements_[item.order].kind == Element::DAB) {
				for (size_t j = k; j-- > 0;) {
					if (elements_[items[j].order].kind == Element::DAB) {
						if (!(items[j].order + 1 == item.order && elements_[item.order].has_pair)) {
							narrow_by_neighbour(items[k], items[j], item.first, item.last);
						}
						break;
					}
				}
				for (size_t j = k + 1; j < items.size(); j++) {
					if (elements_[items[j].order].kind == Element::DAB) {
						if (!(item.order + 1 == items[j].order && elements_[items[j].order].has_pair)) {
							narrow_by_neighbour(items[k], items[j], item.first, item.last);
						}
						break;
					}
				}
				if (item.first > item.last) {
					continue;
				}
			}
			narrowed.push_back(item);
		}
		append_row_envelope(region_y + (double)r, narrowed, scratch, r_spans);
	}
}

const char *validate_stroke_brush(double p_radius_x, double p_radius_y, double p_angle, double p_spacing) {
	if (const char *problem = validate_dab(Dab{ 0.0, 0.0, p_radius_x, p_radius_y, p_angle })) {
		return problem;
	}
	if (!(p_spacing >= 0.0) || !std::isfinite(p_spacing)) {
		return "the stroke spacing must be finite and 0 (a path) or more (a share of the radius)";
	}
	return nullptr;
}

StrokeBuilder::StrokeBuilder(
		Footprint &p_footprint, double p_radius_x, double p_radius_y, double p_angle, double p_spacing) :
	footprint_(p_footprint),
	shape_{ 0.0, 0.0, p_radius_x, p_radius_y, p_angle },
	largest_radius_(p_radius_x > p_radius_y ? p_radius_x : p_radius_y), spacing_(p_spacing) {}

Dab StrokeBuilder::scaled(double p_x, double p_y, double p_pressure) const {
	return Dab{ p_x, p_y, shape_.radius_x * p_pressure, shape_.radius_y * p_pressure, shape_.angle };
}

const char *StrokeBuilder::validate_point(double p_x, double p_y, double p_pressure) const {
	if (!std::isfinite(p_x) || !std::isfinite(p_y)) {
		return "the stroke's points must be finite";
	}
	if (!(p_pressure >= 0.0) || !std::isfinite(p_pressure)) {
		return "the pressure must be finite and 0 or more";
	}
	if (!(largest_radius_ * p_pressure <= MAX_DAB_RADIUS)) {
		return "the pressure makes the radii larger than 1e30 pixels";
	}
	// A segment adds at most its pieces' slabs and points.
	if (footprint_.size() + 2 * size_t(MAX_SEGMENT_PIECES) > MAX_FOOTPRINT_ELEMENTS) {
		return "the stroke has too many points";
	}
	if (started_ && spacing_ > 0.0) {
		// Stamped dabs lie at least the smaller end's share of the radius apart.
		const double dx = p_x - last_.x;
		const double dy = p_y - last_.y;
		const double length = std::sqrt(dx * dx + dy * dy);
		const double step = (spacing_ * largest_radius_) * (p_pressure < last_pressure_ ? p_pressure : last_pressure_);
		if (!(length / (step > MIN_STAMP_STEP ? step : MIN_STAMP_STEP) <= double(MAX_SEGMENT_STAMPS))) {
			return "the stroke's segment would stamp more than 262144 dabs";
		}
	}
	return nullptr;
}

PixelRegion StrokeBuilder::add_point(double p_x, double p_y, double p_pressure) {
	if (validate_point(p_x, p_y, p_pressure) != nullptr) {
		return {};
	}
	PixelRegion region;
	const Point to{ p_x, p_y };
	const bool repeated = started_ && to.x == last_.x && to.y == last_.y;
	if (!started_ || repeated) {
		// The first sample, or a pen pressing harder where it stands: a dab there.
		const Dab dab = scaled(p_x, p_y, p_pressure);
		if ((!repeated || p_pressure > last_pressure_) && validate_dab(dab) == nullptr) {
			if (spacing_ > 0.0) {
				region = footprint_.add_dab(dab);
			} else {
				region = footprint_.add_path_point(dab, last_slab_);
				last_points_.push_back(footprint_.size() - 1);
			}
		}
		if (!started_) {
			const double step = (spacing_ * largest_radius_) * p_pressure;
			to_next_stamp_ = step > MIN_STAMP_STEP ? step : MIN_STAMP_STEP;
		}
		started_ = true;
	} else if (spacing_ > 0.0) {
		add_stamps(to, p_pressure, region);
	} else {
		add_path_segment(to, p_pressure, region);
	}
	last_ = to;
	last_pressure_ = p_pressure;
	return region;
}

void StrokeBuilder::add_path_segment(const Point &p_to, double p_pressure, PixelRegion &r_region) {
	// Pieces of constant radius, each at the pressure of its middle, so that the edge steps by at most MAX_EDGE_STEP.
	const double change = std::fabs(p_pressure - last_pressure_) * largest_radius_;
	double pieces = std::ceil(change / MAX_EDGE_STEP);
	if (!(pieces >= 1.0)) {
		pieces = 1.0;
	}
	if (pieces > (double)MAX_SEGMENT_PIECES) {
		pieces = (double)MAX_SEGMENT_PIECES;
	}
	const Point from = last_;
	Point piece_from = from;
	for (double piece = 1.0; piece <= pieces; piece += 1.0) {
		const double end_fraction = piece / pieces;
		const Point piece_to = piece == pieces
				? p_to
				: Point{ from.x + (p_to.x - from.x) * end_fraction, from.y + (p_to.y - from.y) * end_fraction };
		const double middle_pressure = interpolated_scale(last_pressure_, p_pressure, (piece - 0.5) / pieces);
		const double end_pressure =
				piece == pieces ? p_pressure : interpolated_scale(last_pressure_, p_pressure, end_fraction);
		const int64_t slab_before = last_slab_;
		last_slab_ = -1;
		if (!(piece_to.x == piece_from.x && piece_to.y == piece_from.y)) {
			const Dab shape = scaled(0.0, 0.0, middle_pressure);
			if (validate_dab(shape) == nullptr) {
				r_region = region_union(r_region, footprint_.add_slab(piece_from, piece_to, shape));
				last_slab_ = int64_t(footprint_.size() - 1);
				if (slab_before >= 0 && last_slab_pressure_ == middle_pressure) {
					footprint_.join_slabs(size_t(slab_before), size_t(last_slab_));
				}
				last_slab_pressure_ = middle_pressure;
				for (const size_t point : last_points_) {
					footprint_.start_slab_at(point, size_t(last_slab_));
				}
			}
		}
		last_points_.clear();
		const Dab dab = scaled(piece_to.x, piece_to.y, end_pressure);
		if (validate_dab(dab) == nullptr) {
			r_region = region_union(r_region, footprint_.add_path_point(dab, last_slab_));
			last_points_.push_back(footprint_.size() - 1);
		}
		piece_from = piece_to;
	}
}

void StrokeBuilder::add_stamps(const Point &p_to, double p_pressure, PixelRegion &r_region) {
	const Point from = last_;
	const double dx = p_to.x - from.x;
	const double dy = p_to.y - from.y;
	const double length = std::sqrt(dx * dx + dy * dy);
	double along = to_next_stamp_;
	while (along <= length) {
		const double fraction = along / length;
		const double pressure = interpolated_scale(last_pressure_, p_pressure, fraction);
		const Dab dab = scaled(from.x + dx * fraction, from.y + dy * fraction, pressure);
		if (validate_dab(dab) == nullptr) {
			r_region = region_union(r_region, footprint_.add_dab(dab));
		}
		// The next dab a share of this one's radius on.
		const double step = (spacing_ * largest_radius_) * pressure;
		along = along + (step > MIN_STAMP_STEP ? step : MIN_STAMP_STEP);
	}
	to_next_stamp_ = along - length;
}

Stroke::Stroke(const CanvasSize &p_canvas, double p_radius_x, double p_radius_y, double p_angle, double p_spacing) :
	footprint_(p_canvas), builder_(footprint_, p_radius_x, p_radius_y, p_angle, p_spacing) {
	// Its moves ask again and again for the pieces near the pointer.
	footprint_.keep_slices();
}

} // namespace daubwell_tools
