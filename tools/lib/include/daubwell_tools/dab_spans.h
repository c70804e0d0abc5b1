#pragma once

// Brush dabs as span records: the footprint form the rasteriser takes.

#include <cstdint>
#include <vector>

namespace daubwell_tools {

// Doubles in one span record: row, x_first, x_last, quad_a, quad_b, quad_c, center_x.
constexpr int SPAN_FIELDS = 7;
// Largest distance form any pixel can be painted at (the largest squared edge jitter, rounded up).
constexpr double QUICK_REJECT_DIST2 = 1.244;

// An elliptical dab in pixel coordinates (column x covers x to x + 1). The angle, in radians, turns the first
// axis (radius_x) from +x toward +y.
struct Dab {
	double center_x = 0.0;
	double center_y = 0.0;
	double radius_x = 1.0;
	double radius_y = 1.0;
	double angle = 0.0;
};

// The image the records are meant for. The default is the largest image a record can address, so records are only
// kept to the rows and columns the rasteriser could ever reach; pass the real image size, or a large dab yields a
// record for each of up to 2^31 rows.
struct CanvasSize {
	int32_t width = INT32_MAX;
	int32_t height = INT32_MAX;
};

// Headroom of the solved form, relative to the row's constant term: the records' coefficients and the rasteriser's
// evaluation of them are rounded, and a pixel centre on the edge must not drop out of its record.
constexpr double FORM_MARGIN = 1e-9;
// Headroom of each column end, in pixels plus a share of the magnitudes it was formed from, for the rounding of the
// end itself. Both margins are far below a pixel, so a record claims no pixel the dab cannot reach: a needless
// claim would keep a later dab of the same call from painting that pixel.
constexpr double COLUMN_MARGIN = 1e-9;
constexpr double COLUMN_MARGIN_PER_PIXEL = 1e-12;

// Radii outside this range are refused: within it every coefficient of every row a canvas can hold stays finite.
constexpr double MIN_DAB_RADIUS = 1e-30;
constexpr double MAX_DAB_RADIUS = 1e30;

// The sine and cosine a dab's records are built from: the project's own, so that records are the same bits on every
// platform and in the addon's GDScript helper.
void angle_sin_cos(double p_angle, double &r_sin, double &r_cos);

// Why a dab cannot be turned into records, or nullptr when it can: the centre and angle must be finite and both
// radii within MIN_DAB_RADIUS to MAX_DAB_RADIUS.
const char *validate_dab(const Dab &p_dab);

// A dab's records row by row: the coefficients that do not depend on the row, formed once.
struct DabRows {
	DabRows() = default;
	explicit DabRows(const Dab &p_dab);
	double center_x = 0.0;
	double center_y = 0.0;
	double sin_angle = 0.0;
	double cos_angle = 0.0;
	double quad_a = 0.0;
	double inverse_radius_difference = 0.0;
	double quad_c_per_v2 = 0.0;
	double inverse_radius_product = 0.0;
	// Rows that may hold a pixel centre within reach, one more on each side, before the canvas cuts them.
	double row_first = 0.0;
	double row_last = 0.0;
	// The record of p_row before the canvas cuts its columns; false when no pixel centre of the row is within reach.
	bool row_record(double p_row, double &r_x_first, double &r_x_last, double &r_quad_b, double &r_quad_c) const;
};

// Appends one record per row of the canvas that holds a pixel centre whose distance form can be at most
// QUICK_REJECT_DIST2, covering exactly those columns (give or take rounding at the edge), rows top to bottom.
// Answers false and appends nothing when validate_dab refuses the dab or the canvas is not at least 1 x 1.
bool append_dab_spans(const Dab &p_dab, const CanvasSize &p_canvas, std::vector<double> &r_spans);

} // namespace daubwell_tools
