#include "daubwell_tools/stroke_dabs.h"

#include <cmath>

namespace daubwell_tools {

namespace {

double segment_length(const Point &p_from, const Point &p_to) {
	const double dx = p_to.x - p_from.x;
	const double dy = p_to.y - p_from.y;
	return std::sqrt(dx * dx + dy * dy);
}

} // namespace

const char *validate_stroke(const std::vector<Point> &p_polyline, double p_spacing) {
	if (p_polyline.empty()) {
		return "a stroke needs at least one point";
	}
	for (const Point &point : p_polyline) {
		if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
			return "the stroke's points must be finite";
		}
	}
	if (!(p_spacing > 0.0) || !std::isfinite(p_spacing)) {
		return "the stroke spacing must be finite and greater than 0";
	}
	double total_length = 0.0;
	for (size_t i = 1; i < p_polyline.size(); i++) {
		total_length += segment_length(p_polyline[i - 1], p_polyline[i]);
	}
	// Also catches a length that overflowed to infinity.
	if (!(total_length / p_spacing < (double)MAX_STROKE_DABS)) {
		return "the stroke would need too many dabs; use a larger spacing";
	}
	return nullptr;
}

bool append_stroke_centres(const std::vector<Point> &p_polyline, double p_spacing, std::vector<Point> &r_centres) {
	if (validate_stroke(p_polyline, p_spacing) != nullptr) {
		return false;
	}
	r_centres.push_back(p_polyline.front());
	// Distance from the start of the current segment to its first centre.
	double first_along = p_spacing;
	for (size_t i = 1; i < p_polyline.size(); i++) {
		const Point &from = p_polyline[i - 1];
		const Point &to = p_polyline[i];
		const double length = segment_length(from, to);
		if (length == 0.0) {
			continue;
		}
		// Multiples of the spacing rather than a running sum, so that long segments do not drift.
		double along = first_along;
		for (size_t k = 1; along <= length; k++) {
			const double fraction = along / length;
			r_centres.push_back({ from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction });
			along = first_along + (double)k * p_spacing;
		}
		first_along = along - length;
	}
	return true;
}

} // namespace daubwell_tools
