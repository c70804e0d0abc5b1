/*
 * Places dab centres at even distances along a polyline and turns them into dabs whose radii
 * follow per-point scales. Both append functions validate their input first and then share one
 * walk over the segments, which hands each centre to a callback with its segment and fraction.
 * That walk relies on the validation: it reads the first point unchecked and ends only because the
 * spacing is positive. A rejected stroke leaves the output vector as it was; an accepted one is
 * appended after what is there.
 */
#include "daubwell_tools/stroke_dabs.h"

#include <cmath>

namespace daubwell_tools {

namespace {

double segment_length(const Point &p_from, const Point &p_to) {
	const double dx = p_to.x - p_from.x;
	const double dy = p_to.y - p_from.y;
	return std::sqrt(dx * dx + dy * dy);
}

// Calls p_visit(segment, fraction, centre) for each centre along the polyline, in order; segment 0 with fraction 0
// stands for the first point.
template <typename Visit>
void visit_stroke_centres(const std::vector<Point> &p_polyline, double p_spacing, double p_first_along, Visit p_visit) {
	// Distance from the start of the current segment to its first centre.
	double first_along = p_first_along;
	// The first point gets its centre here, not in the loop, so a one-point stroke, which has no
	// segments, still yields one. With a distance above 0 such a stroke yields none.
	if (first_along == 0.0) {
		p_visit(size_t(0), 0.0, p_polyline.front());
		first_along = p_spacing;
	}
	for (size_t i = 1; i < p_polyline.size(); i++) {
		const Point &from = p_polyline[i - 1];
		const Point &to = p_polyline[i];
		const double length = segment_length(from, to);
		// A repeated point would make the fraction 0/0; skipping it carries the distance to the
		// next centre on unchanged.
		if (length == 0.0) {
			continue;
		}
		// Multiples of the spacing rather than a running sum, so that long segments do not drift.
		double along = first_along;
		for (size_t k = 1; along <= length; k++) {
			const double fraction = along / length;
			p_visit(i - 1, fraction, Point{ from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction });
			along = first_along + (double)k * p_spacing;
		}
		// What is left of the spacing passes to the next segment. With spacing 4 from distance 0,
		// a segment of length 10 gets centres at 4 and 8, and the next one starts at 12 - 10 = 2.
		// A centre exactly on a segment's end is placed there, and the full spacing carried on
		// keeps it from being repeated.
		first_along = along - length;
	}
}

Dab scaled_dab(const Dab &p_shape, const Point &p_centre, double p_scale) {
	return Dab{ p_centre.x, p_centre.y, p_shape.radius_x * p_scale, p_shape.radius_y * p_scale, p_shape.angle };
}

} // namespace

// Clamped to the two ends, since rounding could step just past them and validate_scaled_stroke
// checks the scales at the points only. The negated comparison also turns a NaN into the lower
// end.
double interpolated_scale(double p_from, double p_to, double p_fraction) {
	const double scale = p_from + (p_to - p_from) * p_fraction;
	const double low = p_from < p_to ? p_from : p_to;
	const double high = p_from < p_to ? p_to : p_from;
	if (!(scale >= low)) {
		return low;
	}
	return scale > high ? high : scale;
}

double stroke_length(const std::vector<Point> &p_polyline) {
	double total_length = 0.0;
	for (size_t i = 1; i < p_polyline.size(); i++) {
		total_length += segment_length(p_polyline[i - 1], p_polyline[i]);
	}
	return total_length;
}

const char *validate_stroke(const std::vector<Point> &p_polyline, double p_spacing, double p_first_along) {
	if (p_polyline.empty()) {
		return "a stroke needs at least one point";
	}
	for (const Point &point : p_polyline) {
		if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
			return "the stroke's points must be finite";
		}
	}
	// Written as a negated comparison so that NaN is refused as well.
	if (!(p_spacing > 0.0) || !std::isfinite(p_spacing)) {
		return "the stroke spacing must be finite and greater than 0";
	}
	if (!(p_first_along >= 0.0) || !std::isfinite(p_first_along)) {
		return "the distance to the stroke's first dab must be finite and 0 or more";
	}
	// Also catches a length that overflowed to infinity.
	if (!(stroke_length(p_polyline) / p_spacing < (double)MAX_STROKE_DABS)) {
		return "the stroke would need too many dabs; use a larger spacing";
	}
	return nullptr;
}

bool append_stroke_centres(
		const std::vector<Point> &p_polyline, double p_spacing, std::vector<Point> &r_centres, double p_first_along) {
	if (validate_stroke(p_polyline, p_spacing, p_first_along) != nullptr) {
		return false;
	}
	visit_stroke_centres(p_polyline, p_spacing, p_first_along,
			[&](size_t, double, const Point &p_centre) { r_centres.push_back(p_centre); });
	return true;
}

const char *validate_scaled_stroke(const ScaledStroke &p_stroke) {
	if (const char *problem = validate_stroke(p_stroke.polyline, p_stroke.spacing, p_stroke.first_along)) {
		return problem;
	}
	if (!p_stroke.radius_scales.empty() && p_stroke.radius_scales.size() != p_stroke.polyline.size()) {
		return "a stroke takes one radius scale per point, or none";
	}
	for (size_t i = 0; i < p_stroke.polyline.size(); i++) {
		const double scale = p_stroke.radius_scales.empty() ? 1.0 : p_stroke.radius_scales[i];
		if (!(scale > 0.0) || !std::isfinite(scale)) {
			return "the stroke's radius scales must be finite and greater than 0";
		}
		// Scales in between lie between these, so every dab of the stroke is valid too.
		if (const char *problem = validate_dab(scaled_dab(p_stroke.shape, p_stroke.polyline[i], scale))) {
			return problem;
		}
	}
	return nullptr;
}

bool append_stroke_dabs(const ScaledStroke &p_stroke, std::vector<Dab> &r_dabs) {
	// Checking the whole stroke before the first push means a failure never leaves part of a
	// stroke in r_dabs.
	if (validate_scaled_stroke(p_stroke) != nullptr) {
		return false;
	}
	const std::vector<double> &scales = p_stroke.radius_scales;
	visit_stroke_centres(p_stroke.polyline, p_stroke.spacing, p_stroke.first_along,
			[&](size_t p_segment, double p_fraction, const Point &p_centre) {
				// A one-point stroke's only dab sits on its only scale.
				double scale = 1.0;
				if (!scales.empty()) {
					// Segment i runs from point i to point i + 1, so scales 1 and 2 at fraction
					// 0.25 give 1.25.
					scale = p_segment + 1 < scales.size()
							? interpolated_scale(scales[p_segment], scales[p_segment + 1], p_fraction)
							: scales[p_segment];
				}
				r_dabs.push_back(scaled_dab(p_stroke.shape, p_centre, scale));
			});
	return true;
}

} // namespace daubwell_tools
