#pragma once

// Dab centres along a polyline, for painting a stroke as a row of dabs.

#include <cstddef>
#include <vector>

namespace daubwell_tools {

struct Point {
	double x = 0.0;
	double y = 0.0;
};

// More centres than this in one stroke is refused rather than exhausting memory on a mistyped spacing.
constexpr size_t MAX_STROKE_DABS = size_t(1) << 24;

// Why a stroke cannot be laid out, or nullptr when it can: at least one point, every coordinate finite, a finite
// spacing above 0, and no more than MAX_STROKE_DABS centres.
const char *validate_stroke(const std::vector<Point> &p_polyline, double p_spacing);

// Appends centres p_spacing apart, measured along the polyline, the first at its first point; the distance left over
// at the end of a segment carries into the next, so corners do not restart the spacing. The last point gets a dab
// only when it falls on the spacing. Answers false and appends nothing when validate_stroke refuses.
bool append_stroke_centres(const std::vector<Point> &p_polyline, double p_spacing, std::vector<Point> &r_centres);

} // namespace daubwell_tools
