#pragma once

// The dabs of one call as one footprint: span records that do not overlap.
//
// Within one call of blend_spans the first record that reaches a pixel claims it, even where its dab then leaves the
// pixel unpainted (beyond the pixel's jittered edge). Dabs laid down one after the other would let each dab's rim
// claim pixels deep inside the next. Here every pixel goes to the dab whose distance form is least at its centre,
// ties to the earlier dab: the edge jitter belongs to the pixel, not the dab, so that dab paints the pixel if any
// dab of the call can.

#include <cstdint>
#include <vector>

#include "daubwell_tools/dab_spans.h"
#include "daubwell_tools/row_envelope.h"

namespace daubwell_tools {

// A rectangle of pixels: columns x to x + width - 1, rows y to y + height - 1; empty when either size is 0 or less.
struct PixelRegion {
	int32_t x = 0;
	int32_t y = 0;
	int32_t width = 0;
	int32_t height = 0;
};

// A dab's records stay within REACH_PER_RADIUS of its larger radius from its centre (the reach of the quick reject,
// sqrt(1.244), is below it), plus REACH_PIXELS and REACH_PER_MAGNITUDE of the magnitudes of its centre and radius for
// the rows, columns and column margin that append_dab_spans adds for rounding: dabs beyond it from a region are left
// out of the region's footprint unseen.
constexpr double REACH_PER_RADIUS = 1.12;
constexpr double REACH_PIXELS = 3.0;
constexpr double REACH_PER_MAGNITUDE = 4e-12;

// Appends, row by row from the top and left to right within a row, one record per run of pixels that go to the same
// dab, with that dab's coefficients for the row. They hold every pixel a dab of the call can paint and none that no
// dab's own records (append_dab_spans) hold, and a single dab gets its own records. Answers false and appends nothing
// when a dab is refused by validate_dab or the canvas is not at least 1 x 1.
bool append_footprint_spans(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas, std::vector<double> &r_spans);

// The same records cut to the pixels of p_region, which the dabs outside it do not reach into and are left out for.
// Since a pixel's records depend only on the dabs that reach it, a stroke painted a call per segment paints exactly
// what one call paints when each call first restores the segment's region to the picture before the stroke and
// then paints, in that region, every dab of the stroke so far (footprint_region of the segment's dabs gives the
// region). Answers false and
// appends nothing when a dab is refused by validate_dab.
bool append_footprint_spans_in(
		const std::vector<Dab> &p_dabs, const PixelRegion &p_region, std::vector<double> &r_spans);

// The smallest region of the canvas that holds every pixel of the dabs' records; empty when they have none.
PixelRegion footprint_region(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas);

} // namespace daubwell_tools
