#include "daubwell_tools/dab_spans.h"

#include <cmath>

#include "noise_sine.h"

namespace daubwell_tools {

namespace {

// The double nearest 2 pi: angles beyond the sine's bound fold by it first.
constexpr double WHOLE_TURN = 6.283185307179586;

// Headroom of the solved form, relative to the row's constant term: the records' coefficients and the rasteriser's
// evaluation of them are rounded, and a pixel centre on the edge must not drop out of its record.
constexpr double FORM_MARGIN = 1e-9;
// Headroom of each column end, in pixels plus a share of the magnitudes it was formed from, for the rounding of the
// end itself. Both margins are far below a pixel, so a record claims no pixel the dab cannot reach: a needless
// claim would keep a later dab of the same call from painting that pixel.
constexpr double COLUMN_MARGIN = 1e-9;
constexpr double COLUMN_MARGIN_PER_PIXEL = 1e-12;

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

bool append_dab_spans(const Dab &p_dab, const CanvasSize &p_canvas, std::vector<double> &r_spans) {
	if (validate_dab(p_dab) != nullptr || p_canvas.width < 1 || p_canvas.height < 1) {
		return false;
	}
	const double center_x = p_dab.center_x;
	const double center_y = p_dab.center_y;
	double sin_angle = 0.0;
	double cos_angle = 0.0;
	angle_sin_cos(p_dab.angle, sin_angle, cos_angle);
	const double sin2 = sin_angle * sin_angle;
	const double cos2 = cos_angle * cos_angle;
	const double radius_x2 = p_dab.radius_x * p_dab.radius_x;
	const double radius_y2 = p_dab.radius_y * p_dab.radius_y;

	const double quad_a = cos2 / radius_x2 + sin2 / radius_y2;
	const double inverse_radius_difference = (1.0 / radius_x2 - 1.0 / radius_y2);
	const double quad_c_per_v2 = sin2 / radius_x2 + cos2 / radius_y2;
	// quad_b² − quad_a·quad_c is exactly −v²/(rx²·ry²); using it avoids the cancellation of the two large products.
	const double inverse_radius_product = (1.0 / radius_x2) * (1.0 / radius_y2);

	// Rows whose centre lies within the vertical extent of the ellipse at the reject level, one more on each side;
	// the per-row test below decides. Clamping by comparison, not std::max/min, keeps the sign of a zero the same
	// in every language the generator is written in.
	const double half_height = std::sqrt(QUICK_REJECT_DIST2 * (radius_x2 * sin2 + radius_y2 * cos2));
	double row_first = std::floor((center_y - 0.5) - half_height) - 1.0;
	if (row_first < 0.0) {
		row_first = 0.0;
	}
	double row_last = std::ceil((center_y - 0.5) + half_height) + 1.0;
	if (row_last > (double)p_canvas.height - 1.0) {
		row_last = (double)p_canvas.height - 1.0;
	}
	const double column_last_on_canvas = (double)p_canvas.width - 1.0;

	for (double row = row_first; row <= row_last; row += 1.0) {
		const double v = (row + 0.5) - center_y;
		const double quad_b = ((v * sin_angle) * cos_angle) * inverse_radius_difference;
		const double quad_c = (v * v) * quad_c_per_v2;
		const double limit = QUICK_REJECT_DIST2 + FORM_MARGIN * (1.0 + quad_c);
		// quad_a·(limit − the row's least form value): negative when the row cannot reach the limit.
		const double discriminant = quad_a * limit - (v * v) * inverse_radius_product;
		if (discriminant < 0.0) {
			continue;
		}
		const double t_middle = -quad_b / quad_a;
		const double t_half_width = std::sqrt(discriminant) / quad_a;
		const double column_margin =
				COLUMN_MARGIN + (std::fabs(center_x) + std::fabs(t_middle) + t_half_width) * COLUMN_MARGIN_PER_PIXEL;
		// Column x has its centre at t = (x + 0.5) − center_x.
		double x_first = std::ceil(((center_x - 0.5) + (t_middle - t_half_width)) - column_margin);
		if (x_first < 0.0) {
			x_first = 0.0;
		}
		double x_last = std::floor(((center_x - 0.5) + (t_middle + t_half_width)) + column_margin);
		if (x_last > column_last_on_canvas) {
			x_last = column_last_on_canvas;
		}
		if (x_first > x_last) {
			continue;
		}
		r_spans.insert(r_spans.end(), { row, x_first, x_last, quad_a, quad_b, quad_c, center_x });
	}
	return true;
}

} // namespace daubwell_tools
