#pragma once

// A dab's distance form for one row as the documentation writes it, recomputed independently of the tools library,
// and the rasteriser's evaluation of it: what the records' tests hold the library to.

#include "daubwell_tools/dab_spans.h"

namespace daubwell_tools {

struct RowForm {
	double quad_a;
	double quad_b;
	double quad_c;
	double center_x;
	bool operator==(const RowForm &p_other) const {
		return quad_a == p_other.quad_a && quad_b == p_other.quad_b && quad_c == p_other.quad_c &&
				center_x == p_other.center_x;
	}
};

inline RowForm documented_row_form(const Dab &p_dab, double p_row) {
	double s = 0.0;
	double c = 0.0;
	angle_sin_cos(p_dab.angle, s, c);
	const double rx2 = p_dab.radius_x * p_dab.radius_x;
	const double ry2 = p_dab.radius_y * p_dab.radius_y;
	const double v = (p_row + 0.5) - p_dab.center_y;
	return { c * c / rx2 + s * s / ry2, ((v * s) * c) * (1.0 / rx2 - 1.0 / ry2), (v * v) * (s * s / rx2 + c * c / ry2),
		p_dab.center_x };
}

// dist2 as the rasteriser forms it at the centre of column x.
inline double rasteriser_dist2(const RowForm &p_form, double p_x) {
	const double t = (p_x + 0.5) - p_form.center_x;
	double p = t * p_form.quad_a;
	p = p + (p_form.quad_b + p_form.quad_b);
	p = p * t;
	p = p + p_form.quad_c;
	return p > 0.0 ? p : 0.0;
}

} // namespace daubwell_tools
