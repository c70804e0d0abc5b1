// One pointer move of a stroke as a paint program makes it, timed in C++: the stroke object's add_point and the
// records of its region (the blit and blend_spans are not timed), on a 2048 x 1536 canvas. The twin of
// bench/gdscript_stroke_timing.gd, which times the addon's DaubwellStroke in the Godot engine.
//
//   daubwell-stroke-timing [SPACING]    0 (the default): path strokes; a share of the radius: stamped dabs
//
// Pin it to one core (taskset -c 2) and name the processor with its figures.

#include <daubwell_tools/stroke_footprint.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace daubwell_tools;

namespace {

// The median time of one move of about 20 px along a gently curving path, after p_earlier points. With none the
// stroke starts where the moves do; otherwise the earlier points go round a small loop in a far corner, so that
// the stroke grows long without reaching the moves, and it jumps from there to the moves' start: the jump's
// long segment lies beside the first moves whatever the number of earlier points.
double median_move_microseconds(double p_radius, double p_spacing, int p_earlier, size_t &r_records) {
	Stroke stroke({ 2048, 1536 }, p_radius, p_radius, 0.0, p_spacing);
	double x = 300.0;
	double y = 700.0;
	for (int step = 0; step < p_earlier; step++) {
		stroke.add_point(1900.0 + 20.0 * std::cos(step * 0.3), 150.0 + 20.0 * std::sin(step * 0.3), 1.0);
	}
	stroke.add_point(x, y, 1.0);
	std::vector<double> times;
	std::vector<double> spans;
	r_records = 0;
	const int moves = 41;
	for (int move = 0; move < moves; move++) {
		x += 20.0 * std::cos(move * 0.1);
		y += 20.0 * std::sin(move * 0.13);
		const auto start = std::chrono::steady_clock::now();
		const PixelRegion region = stroke.add_point(x, y, 1.0);
		spans.clear();
		stroke.append_spans_in(region, spans);
		const auto end = std::chrono::steady_clock::now();
		times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
		r_records += spans.size() / SPAN_FIELDS;
	}
	r_records /= moves;
	std::sort(times.begin(), times.end());
	return times[times.size() / 2];
}

} // namespace

int main(int p_argc, char **p_argv) {
	const double spacing = p_argc > 1 ? std::atof(p_argv[1]) : 0.0;
	std::printf("%s, one move of about 20 px on 2048 x 1536 (median of 41)\n",
			spacing > 0.0 ? "stamped dabs" : "path stroke");
	std::printf("radius | new stroke | records a move | after 1 point and a jump | after 100,000 and a jump\n");
	for (const double radius : { 8.0, 16.0, 32.0, 64.0, 128.0 }) {
		size_t records = 0;
		size_t records_jump = 0;
		const double new_stroke = median_move_microseconds(radius, spacing, 0, records);
		const double short_stroke = median_move_microseconds(radius, spacing, 1, records_jump);
		const double long_stroke = median_move_microseconds(radius, spacing, 100000, records_jump);
		std::printf("%6.0f | %7.1f us | %14zu | %21.1f us | %21.1f us\n", radius, new_stroke, records, short_stroke,
				long_stroke);
	}
	return 0;
}
