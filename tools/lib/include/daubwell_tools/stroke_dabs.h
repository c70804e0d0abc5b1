#pragma once

// Dab centres along a polyline, for painting a stroke as a row of dabs.

#include <cstddef>
#include <vector>

#include "daubwell_tools/dab_spans.h"

namespace daubwell_tools {

struct Point {
	double x = 0.0;
	double y = 0.0;
};

// More centres than this in one stroke is refused rather than exhausting memory on a mistyped spacing.
constexpr size_t MAX_STROKE_DABS = size_t(1) << 24;

// The length of the polyline, its segments summed in order: a stroke has at most this over its spacing centres, plus
// one for each point.
double stroke_length(const std::vector<Point> &p_polyline);

// Why a stroke cannot be laid out, or nullptr when it can: at least one point, every coordinate finite, a finite
// spacing above 0, a finite distance to the first centre of 0 or more, and no more than MAX_STROKE_DABS centres.
const char *validate_stroke(const std::vector<Point> &p_polyline, double p_spacing, double p_first_along = 0.0);

// Appends centres p_spacing apart, measured along the polyline, the first p_first_along from its first point (0: on
// it; p_spacing: a stroke that goes on from a dab on its first point); the distance left over at the end of a
// segment carries into the next, so corners do not restart the spacing. The last point gets a dab only when it falls
// on the spacing. Answers false and appends nothing when validate_stroke refuses.
bool append_stroke_centres(const std::vector<Point> &p_polyline, double p_spacing, std::vector<Point> &r_centres,
		double p_first_along = 0.0);

// The scale at p_fraction of the way from p_from to p_to, kept between the two so that rounding cannot carry it past a
// radius limit that both ends respect.
double interpolated_scale(double p_from, double p_to, double p_fraction);

// A stroke whose radius changes along the path, as a pen's pressure gives: one radius scale per point, interpolated
// along each segment; each dab is p_shape's radii times the scale at its centre.
struct ScaledStroke {
	Dab shape; // radii and angle; the centre is unused
	std::vector<Point> polyline;
	std::vector<double> radius_scales; // one per point; empty: 1 everywhere
	double spacing = 1.0;
	double first_along = 0.0;
};

// Why the stroke's dabs cannot be laid out, or nullptr: validate_stroke's rules, one finite scale above 0 per point
// (or none), and each point's scaled shape a valid dab.
const char *validate_scaled_stroke(const ScaledStroke &p_stroke);

// Appends the stroke's dabs in path order; answers false and appends nothing when validate_scaled_stroke refuses.
bool append_stroke_dabs(const ScaledStroke &p_stroke, std::vector<Dab> &r_dabs);

} // namespace daubwell_tools
