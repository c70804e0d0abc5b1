#include "daubwell_tools/dab_spans.h"

#include <cmath>

#include "noise_sine.h"

namespace daubwell_tools {

namespace {

// The double nearest 2 pi: angles beyond the sine's bound fold by it first.
constexpr double WHOLE_TURN = 6.283185307179586;

} // namespace

void angle_sin_cos(double p_angle, double &r_sin, double &r_cos) {
	// fmod is exact on every conforming C library, so the fold is the same everywhere; such angles are far beyond
	// any a brush is turned by, where only determinism matters.
	const double within_bound = (p_angle >= -daubwell::NOISE_SINE_BOUND && p_angle <= daubwell::NOISE_SINE_BOUND)
			? p_angle
			: std::fmod(p_angle, WHOLE_TURN);
	daubwell::sin_cos_within_bound(within_bound, r_sin, r_cos);
}

const char *validate_dab(const Dab &p_dab) {
	if (!std::isfinite(p_dab.center_x) || !std::isfinite(p_dab.center_y)) {
		return "the dab centre must be finite";
	}
	if (!std::isfinite(p_dab.angle)) {
		return "the dab angle must be finite";
	}
	// Written so that NaN fails too.
	const bool radius_x_usable = p_dab.radius_x >= MIN_DAB_RADIUS && p_dab.radius_x <= MAX_DAB_RADIUS;
	const bool radius_y_usable = p_dab.radius_y >= MIN_DAB_RADIUS && p_dab.radius_y <= MAX_DAB_RADIUS;
	if (!radius_x_usable || !radius_y_usable) {
		return "the dab radii must lie between 1e-30 and 1e30 pixels (greater than 0, finite)";
	}
	return nullptr;
}

DabRows::DabRows(const Dab &p_dab) {
	center_x = p_dab.center_x;
	center_y = p_dab.center_y;
	angle_sin_cos(p_dab.angle, sin_angle, cos_angle);
	const double sin2 = sin_angle * sin_angle;
	const double cos2 = cos_angle * cos_angle;
	const double radius_x2 = p_dab.radius_x * p_dab.radius_x;
	const double radius_y2 = p_dab.radius_y * p_dab.radius_y;
	quad_a = cos2 / radius_x2 + sin2 / radius_y2;
	inverse_radius_difference = (1.0 / radius_x2 - 1.0 / radius_y2);
	quad_c_per_v2 = sin2 / radius_x2 + cos2 / radius_y2;
	// quad_b² − quad_a·quad_c is exactly −v²/(rx²·ry²); using it avoids the cancellation of the two large products.
	inverse_radius_product = (1.0 / radius_x2) * (1.0 / radius_y2);
	// Rows whose centre lies within the vertical extent of the ellipse at the reject level, one more on each side;
	// the per-row test decides.
	const double half_height = std::sqrt(QUICK_REJECT_DIST2 * (radius_x2 * sin2 + radius_y2 * cos2));
	row_first = std::floor((center_y - 0.5) - half_height) - 1.0;
	row_last = std::ceil((center_y - 0.5) + half_height) + 1.0;
}

bool DabRows::row_record(double p_row, double &r_x_first, double &r_x_last, double &r_quad_b, double &r_quad_c) const {
	const double v = (p_row + 0.5) - center_y;
	r_quad_b = ((v * sin_angle) * cos_angle) * inverse_radius_difference;
	r_quad_c = (v * v) * quad_c_per_v2;
	const double limit = QUICK_REJECT_DIST2 + FORM_MARGIN * (1.0 + r_quad_c);
	// quad_a·(limit − the row's least form value): negative when the row cannot reach the limit.
	const double discriminant = quad_a * limit - (v * v) * inverse_radius_product;
	if (discriminant < 0.0) {
		return false;
	}
	const double t_middle = -r_quad_b / quad_a;
	const double t_half_width = std::sqrt(discriminant) / quad_a;
	const double column_margin =
			COLUMN_MARGIN + (std::fabs(center_x) + std::fabs(t_middle) + t_half_width) * COLUMN_MARGIN_PER_PIXEL;
	// Column x has its centre at t = (x + 0.5) − center_x.
	r_x_first = std::ceil(((center_x - 0.5) + (t_middle - t_half_width)) - column_margin);
	r_x_last = std::floor(((center_x - 0.5) + (t_middle + t_half_width)) + column_margin);
	return true;
}

bool append_dab_spans(const Dab &p_dab, const CanvasSize &p_canvas, std::vector<double> &r_spans) {
	if (validate_dab(p_dab) != nullptr || p_canvas.width < 1 || p_canvas.height < 1) {
		return false;
	}
	const DabRows rows(p_dab);
	// Clamping by comparison, not std::max/min, keeps the sign of a zero the same in every language the generator is
	// written in.
	double row_first = rows.row_first;
	if (row_first < 0.0) {
		row_first = 0.0;
	}
	double row_last = rows.row_last;
	if (row_last > (double)p_canvas.height - 1.0) {
		row_last = (double)p_canvas.height - 1.0;
	}
	const double column_last_on_canvas = (double)p_canvas.width - 1.0;
	for (double row = row_first; row <= row_last; row += 1.0) {
		double x_first = 0.0;
		double x_last = 0.0;
		double quad_b = 0.0;
		double quad_c = 0.0;
		if (!rows.row_record(row, x_first, x_last, quad_b, quad_c)) {
			continue;
		}
		if (x_first < 0.0) {
			x_first = 0.0;
		}
		if (x_last > column_last_on_canvas) {
			x_last = column_last_on_canvas;
		}
		if (x_first > x_last) {
			continue;
		}
		r_spans.insert(r_spans.end(), { row, x_first, x_last, rows.quad_a, quad_b, quad_c, rows.center_x });
	}
	return true;
}

} // namespace daubwell_tools
