#include "daubwell_tools/footprint_spans.h"

#include <algorithm>
#include <cmath>

#include "daubwell_tools/stroke_footprint.h"

namespace daubwell_tools {

namespace {

// Whether the dab's records could reach into the region; false only where they certainly do not.
bool may_reach(const Dab &p_dab, const PixelRegion &p_region) {
	const double radius = p_dab.radius_x > p_dab.radius_y ? p_dab.radius_x : p_dab.radius_y;
	const double reach = radius * REACH_PER_RADIUS + REACH_PIXELS +
			(std::fabs(p_dab.center_x) + std::fabs(p_dab.center_y) + radius) * REACH_PER_MAGNITUDE;
	return p_dab.center_x + reach >= (double)p_region.x &&
			p_dab.center_x - reach <= (double)p_region.x + (double)p_region.width &&
			p_dab.center_y + reach >= (double)p_region.y &&
			p_dab.center_y - reach <= (double)p_region.y + (double)p_region.height;
}

} // namespace

bool append_footprint_spans(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas, std::vector<double> &r_spans) {
	if (p_canvas.width < 1 || p_canvas.height < 1) {
		return false;
	}
	return append_footprint_spans_in(p_dabs, PixelRegion{ 0, 0, p_canvas.width, p_canvas.height }, r_spans);
}

bool append_footprint_spans_in(
		const std::vector<Dab> &p_dabs, const PixelRegion &p_region, std::vector<double> &r_spans) {
	for (const Dab &dab : p_dabs) {
		if (validate_dab(dab) != nullptr) {
			return false;
		}
	}
	if (p_region.width < 1 || p_region.height < 1) {
		return true;
	}
	// The canvas ends where the region does; the footprint cuts its start.
	Footprint footprint(CanvasSize{
			int32_t(int64_t(p_region.x) + p_region.width), int32_t(int64_t(p_region.y) + p_region.height) });
	// Dabs far from the region cost a test each, not a place in the footprint; the others keep their order.
	for (const Dab &dab : p_dabs) {
		if (may_reach(dab, p_region)) {
			footprint.add_dab(dab);
		}
	}
	footprint.append_spans_in(p_region, r_spans);
	return true;
}

PixelRegion footprint_region(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas) {
	double row_first = INFINITY;
	double row_last = -INFINITY;
	double column_first = INFINITY;
	double column_last = -INFINITY;
	std::vector<double> records;
	for (const Dab &dab : p_dabs) {
		records.clear();
		append_dab_spans(dab, p_canvas, records);
		for (size_t i = 0; i < records.size(); i += SPAN_FIELDS) {
			row_first = std::min(row_first, records[i]);
			row_last = std::max(row_last, records[i]);
			column_first = std::min(column_first, records[i + 1]);
			column_last = std::max(column_last, records[i + 2]);
		}
	}
	if (!(row_first <= row_last)) {
		return {};
	}
	return { int32_t(column_first), int32_t(row_first), int32_t(column_last - column_first) + 1,
		int32_t(row_last - row_first) + 1 };
}

} // namespace daubwell_tools
