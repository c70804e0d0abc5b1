// Writes the records the C++ tools library makes for a table of dabs, footprints, strokes and stroke objects
// (random, clipped, extreme radii and angles, pressure, refused ones), and the constants the GDScript helper must
// share with it, as the hex of little-endian doubles: the helper, run in the engine, must give the same bytes.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <daubwell_tools/dab_spans.h>
#include <daubwell_tools/footprint_spans.h>
#include <daubwell_tools/stroke_dabs.h>
#include <daubwell_tools/stroke_footprint.h>

#include "doubles_hex.h"

#include "noise_sine.h"

using namespace daubwell_tools;

namespace {

// Five values per dab, in the order centre, radii, angle, so a reader cuts the field back into
// dabs by counting: three dabs give 15 doubles, none an empty list.
std::vector<double> values_of(const std::vector<Dab> &p_dabs) {
	std::vector<double> values;
	for (const Dab &dab : p_dabs) {
		values.insert(values.end(), { dab.center_x, dab.center_y, dab.radius_x, dab.radius_y, dab.angle });
	}
	return values;
}

class Cases {
public:
	explicit Cases(FILE *p_out) : out(p_out) {}

	void constant(const char *p_name, double p_value) {
		std::fprintf(out, "constant %s %s\n", p_name, doubles_hex({ p_value }).c_str());
	}

	void angle(double p_angle) {
		double sine = 0.0;
		double cosine = 0.0;
		angle_sin_cos(p_angle, sine, cosine);
		std::fprintf(out, "angle %s %s\n", doubles_hex({ p_angle }).c_str(), doubles_hex({ sine, cosine }).c_str());
	}

	void dab(const Dab &p_dab, const CanvasSize &p_canvas) {
		std::vector<double> spans;
		// No outcome is checked here, so a refused dab gets its line too, with whatever the empty
		// list has received.
		append_dab_spans(p_dab, p_canvas, spans);
		std::fprintf(out, "dab %d %d %s %s\n", p_canvas.width, p_canvas.height,
				doubles_hex(values_of({ p_dab })).c_str(), doubles_hex(spans).c_str());
	}

	void footprint(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas) {
		std::vector<double> spans;
		append_footprint_spans(p_dabs, p_canvas, spans);
		std::fprintf(out, "footprint %d %d %s %s\n", p_canvas.width, p_canvas.height,
				doubles_hex(values_of(p_dabs)).c_str(), doubles_hex(spans).c_str());
	}

	void footprint_in(const std::vector<Dab> &p_dabs, const PixelRegion &p_region) {
		std::vector<double> spans;
		append_footprint_spans_in(p_dabs, p_region, spans);
		std::fprintf(out, "footprint_in %d %d %d %d %s %s\n", p_region.x, p_region.y, p_region.width, p_region.height,
				doubles_hex(values_of(p_dabs)).c_str(), doubles_hex(spans).c_str());
	}

	void region(const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas) {
		const PixelRegion region = footprint_region(p_dabs, p_canvas);
		std::fprintf(out, "region %d %d %s %d %d %d %d\n", p_canvas.width, p_canvas.height,
				doubles_hex(values_of(p_dabs)).c_str(), region.x, region.y, region.width, region.height);
	}

	void stroke(const ScaledStroke &p_stroke, const CanvasSize &p_canvas) {
		std::vector<double> points;
		for (const Point &point : p_stroke.polyline) {
			points.insert(points.end(), { point.x, point.y });
		}
		std::vector<Dab> dabs;
		// These dabs feed the span step below and both lists are written, which tells a difference
		// in placing dabs from one in turning them into spans.
		append_stroke_dabs(p_stroke, dabs);
		std::vector<double> spans;
		append_footprint_spans(dabs, p_canvas, spans);
		// The shape's centre is left out of the record, so a stroke must not rely on it; the
		// strokes in main set it to 0, 0.
		const std::vector<double> shape = { p_stroke.shape.radius_x, p_stroke.shape.radius_y, p_stroke.shape.angle,
			p_stroke.spacing, p_stroke.first_along };
		std::fprintf(out, "stroke %d %d %s %s %s %s %s\n", p_canvas.width, p_canvas.height, doubles_hex(points).c_str(),
				doubles_hex(p_stroke.radius_scales).c_str(), doubles_hex(shape).c_str(),
				doubles_hex(values_of(dabs)).c_str(), doubles_hex(spans).c_str());
	}

	// A stroke object (DaubwellStroke): the brush, then each point's region and its records in that region, then
	// the records of further regions. An empty reason means the brush is accepted.
	void stroke_object(const CanvasSize &p_canvas, double p_radius_x, double p_radius_y, double p_angle,
			double p_spacing) {
		const char *problem = validate_stroke_brush(p_radius_x, p_radius_y, p_angle, p_spacing);
		std::fprintf(out, "stroke_object %d %d %s %s\n", p_canvas.width, p_canvas.height,
				doubles_hex({ p_radius_x, p_radius_y, p_angle, p_spacing }).c_str(), problem ? problem : "");
	}

	void point(Stroke &r_stroke, double p_x, double p_y, double p_pressure) {
		const char *problem = r_stroke.validate_point(p_x, p_y, p_pressure);
		const PixelRegion region = r_stroke.add_point(p_x, p_y, p_pressure);
		std::vector<double> spans;
		r_stroke.append_spans_in(region, spans);
		std::fprintf(out, "point %s %d %d %d %d %s %s\n", doubles_hex({ p_x, p_y, p_pressure }).c_str(), region.x,
				region.y, region.width, region.height, doubles_hex(spans).c_str(), problem ? problem : "");
	}

	void spans_in(const Stroke &p_stroke, const PixelRegion &p_region) {
		std::vector<double> spans;
		p_stroke.append_spans_in(p_region, spans);
		std::fprintf(out, "spans_in %d %d %d %d %s\n", p_region.x, p_region.y, p_region.width, p_region.height,
				doubles_hex(spans).c_str());
	}

	// A whole path stroke in one call (DaubwellStroke.path_spans): every point added, then the canvas's records.
	void path(const CanvasSize &p_canvas, double p_radius_x, double p_radius_y, double p_angle,
			const std::vector<double> &p_points) {
		Stroke stroke(p_canvas, p_radius_x, p_radius_y, p_angle);
		std::vector<double> points;
		std::vector<double> pressures;
		for (size_t i = 0; i < p_points.size(); i += 3) {
			stroke.add_point(p_points[i], p_points[i + 1], p_points[i + 2]);
			points.insert(points.end(), { p_points[i], p_points[i + 1] });
			pressures.push_back(p_points[i + 2]);
		}
		std::vector<double> spans;
		stroke.append_spans_in({ 0, 0, p_canvas.width, p_canvas.height }, spans);
		std::fprintf(out, "path %d %d %s %s %s %s\n", p_canvas.width, p_canvas.height,
				doubles_hex({ p_radius_x, p_radius_y, p_angle }).c_str(), doubles_hex(points).c_str(),
				doubles_hex(pressures).c_str(), doubles_hex(spans).c_str());
	}

	// A dab validate_dab refuses, with its reason: the addon must report that reason and give no records.
	void refused_dab(const Dab &p_dab) {
		const char *problem = validate_dab(p_dab);
		std::fprintf(out, "refused_dab %s %s\n", doubles_hex(values_of({ p_dab })).c_str(), problem ? problem : "");
	}

	// A stroke validate_scaled_stroke refuses, with its reason.
	void refused_stroke(const ScaledStroke &p_stroke) {
		std::vector<double> points;
		for (const Point &point : p_stroke.polyline) {
			points.insert(points.end(), { point.x, point.y });
		}
		const char *problem = validate_scaled_stroke(p_stroke);
		const std::vector<double> shape = { p_stroke.shape.radius_x, p_stroke.shape.radius_y, p_stroke.shape.angle,
			p_stroke.spacing, p_stroke.first_along };
		std::fprintf(out, "refused_stroke %s %s %s %s\n", doubles_hex(points).c_str(),
				doubles_hex(p_stroke.radius_scales).c_str(), doubles_hex(shape).c_str(), problem ? problem : "");
	}

private:
	FILE *out;
};

} // namespace

int main(int p_argc, char **p_argv) {
	if (p_argc != 2) {
		std::fprintf(stderr, "usage: %s OUT\n", p_argv[0]);
		return 2;
	}
	FILE *out = std::fopen(p_argv[1], "w");
	if (out == nullptr) {
		std::perror(p_argv[1]);
		return 1;
	}
	Cases cases(out);
	cases.constant("QUICK_REJECT_DIST2", QUICK_REJECT_DIST2);
	cases.constant("REACH_PER_RADIUS", REACH_PER_RADIUS);
	cases.constant("REACH_PIXELS", REACH_PIXELS);
	cases.constant("REACH_PER_MAGNITUDE", REACH_PER_MAGNITUDE);
	cases.constant("MAX_EDGE_STEP", MAX_EDGE_STEP);
	cases.constant("MAX_SEGMENT_PIECES", MAX_SEGMENT_PIECES);
	cases.constant("MIN_STAMP_STEP", MIN_STAMP_STEP);
	cases.constant("MIN_JOINT_TURN", MIN_JOINT_TURN);
	cases.constant("MAX_FOOTPRINT_ELEMENTS", double(MAX_FOOTPRINT_ELEMENTS));
	cases.constant("FOOTPRINT_TILE", FOOTPRINT_TILE);
	cases.constant("FORM_MARGIN", FORM_MARGIN);
	cases.constant("COLUMN_MARGIN", COLUMN_MARGIN);
	cases.constant("COLUMN_MARGIN_PER_PIXEL", COLUMN_MARGIN_PER_PIXEL);
	cases.constant("FORM_ERROR_PER_MAGNITUDE", FORM_ERROR_PER_MAGNITUDE);
	cases.constant("FORM_ERROR_FLOOR", FORM_ERROR_FLOOR);
	cases.constant("ROOT_SLACK_PIXELS", ROOT_SLACK_PIXELS);
	cases.constant("ROOT_SLACK_PER_PIXEL", ROOT_SLACK_PER_PIXEL);
	cases.constant("SPLIT_SLACK_PIXELS", SPLIT_SLACK_PIXELS);
	cases.constant("SPLIT_SLACK_PER_PIXEL", SPLIT_SLACK_PER_PIXEL);
	cases.constant("DOUBLE_ROOT_SHARE", DOUBLE_ROOT_SHARE);
	cases.constant("MIN_DAB_RADIUS", MIN_DAB_RADIUS);
	cases.constant("MAX_DAB_RADIUS", MAX_DAB_RADIUS);
	cases.constant("NOISE_SINE_BOUND", daubwell::NOISE_SINE_BOUND);
	cases.constant("INV_PIO2", daubwell::noise_sine::INV_PIO2);
	cases.constant("ROUNDER", daubwell::noise_sine::ROUNDER);
	cases.constant("PIO2_1", daubwell::noise_sine::PIO2_1);
	cases.constant("PIO2_2", daubwell::noise_sine::PIO2_2);
	cases.constant("PIO2_3", daubwell::noise_sine::PIO2_3);
	cases.constant("PIO2_3T", daubwell::noise_sine::PIO2_3T);
	const double kernel[] = { daubwell::noise_sine::S1, daubwell::noise_sine::S2, daubwell::noise_sine::S3,
		daubwell::noise_sine::S4, daubwell::noise_sine::S5, daubwell::noise_sine::S6, daubwell::noise_sine::C1,
		daubwell::noise_sine::C2, daubwell::noise_sine::C3, daubwell::noise_sine::C4, daubwell::noise_sine::C5,
		daubwell::noise_sine::C6 };
	const char *kernel_names[] = { "S1", "S2", "S3", "S4", "S5", "S6", "C1", "C2", "C3", "C4", "C5", "C6" };
	for (size_t i = 0; i < std::size(kernel); i++) {
		cases.constant(kernel_names[i], kernel[i]);
	}

	std::mt19937_64 random(16);
	std::uniform_real_distribution<double> unit(0.0, 1.0);
	const auto between = [&](double p_low, double p_high) { return p_low + (p_high - p_low) * unit(random); };
	// Angles at the quadrant edges, negative, large, and beyond the sine's own bound.
	for (const double angle : { 0.0, -0.0, 0.5, -0.5, 0.7853981633974483, 1.5707963267948966, 3.141592653589793,
				 -2.356194490192345, 100.0, 1647099.0, -1647099.5, 1e7, -3e9, 1e300 }) {
		cases.angle(angle);
	}
	for (int i = 0; i < 60; i++) {
		cases.angle(between(-1e4, 1e4));
	}

	// Dabs: random over a small canvas and clipped by it, round and flat, tiny to large; at the radius limits.
	for (int i = 0; i < 300; i++) {
		const double radius = std::exp(between(std::log(0.05), std::log(80.0)));
		const Dab dab{ between(-40, 140), between(-30, 100), radius, radius * between(0.1, 1.0), between(-7, 7) };
		cases.dab(dab, i % 3 == 0 ? CanvasSize{ 4096, 4096 } : CanvasSize{ 96, 64 });
	}
	cases.dab({ 2.5, 2.5, MIN_DAB_RADIUS, MIN_DAB_RADIUS, 0.3 }, { 5, 5 });
	cases.dab({ 2.5, 2.5, MAX_DAB_RADIUS, MAX_DAB_RADIUS, 0.3 }, { 5, 5 });
	cases.dab({ 2.5, 2.5, 1e31, 1, 0 }, { 5, 5 }); // refused
	cases.dab({ 2.5, NAN, 1, 1, 0 }, { 5, 5 }); // refused
	cases.dab({ 2.5, 2.5, 2, 1, 0 }, { 0, 5 }); // refused: no canvas

	// Footprints of random dabs, some of them continuing an earlier call's.
	for (int i = 0; i < 40; i++) {
		std::vector<Dab> dabs;
		const int count = 1 + int(random() % 12);
		for (int d = 0; d < count; d++) {
			const double radius = between(1, 20);
			dabs.push_back({ between(0, 96), between(0, 64), radius, radius * between(0.3, 1.0), between(-3, 3) });
		}
		if (i % 4 == 0) {
			cases.footprint_in(dabs, { int32_t(random() % 60), int32_t(random() % 40), 36, 24 });
			cases.region(dabs, { 96, 64 });
		} else {
			cases.footprint(dabs, { 96, 64 });
		}
	}

	// Strokes: random paths, with and without pressure, from their first point or going on from a dab.
	for (int i = 0; i < 40; i++) {
		ScaledStroke stroke;
		const double radius = between(1, 16);
		stroke.shape = { 0, 0, radius, radius * between(0.3, 1.0), between(-3, 3) };
		stroke.spacing = radius * between(0.1, 1.0);
		stroke.first_along = i % 3 == 1 ? stroke.spacing : (i % 3 == 2 ? between(0, stroke.spacing) : 0.0);
		const int points = 1 + int(random() % 5);
		for (int p = 0; p < points; p++) {
			stroke.polyline.push_back({ between(-10, 110), between(-10, 80) });
			if (i % 2 == 0) {
				stroke.radius_scales.push_back(between(0.1, 1.5));
			}
		}
		cases.stroke(stroke, { 96, 64 });
	}
	// Stroke objects, path and stamped: random walks with sharp corners, crossings, repeated points, jumps off the
	// canvas, pressure that changes, drops to 0 and comes back; each move's region and records, then random
	// regions (some off the canvas) and the whole canvas.
	const CanvasSize stroke_canvases[] = { { 96, 64 }, { 160, 120 }, { 301, 203 } };
	for (int i = 0; i < 90; i++) {
		const CanvasSize canvas = stroke_canvases[i % 3];
		const double radius = std::exp(between(std::log(0.5), std::log(200.0)));
		const double aspect = i % 5 == 0 ? 1.0 : std::exp(between(std::log(0.05), 0.0));
		const double angle = i % 7 == 0 ? between(-1e4, 1e4) : between(-7, 7);
		const double spacing = i % 3 == 2 ? between(0.05, 1.5) : 0.0;
		Stroke stroke(canvas, radius, radius * aspect, angle, spacing);
		cases.stroke_object(canvas, radius, radius * aspect, angle, spacing);
		double x = between(-0.2, 1.2) * canvas.width;
		double y = between(-0.2, 1.2) * canvas.height;
		double heading = between(-4, 4);
		double pressure = i % 4 == 0 ? 1.0 : between(0, 1.5);
		const int points = 1 + int(random() % 14);
		for (int p = 0; p < points; p++) {
			cases.point(stroke, x, y, pressure);
			const int what = int(random() % 10);
			if (what == 0) {
				continue; // the same point again, pressure and all
			}
			if (what == 1) {
				heading += 3.0; // a sharp corner, nearly back on itself
			} else if (what == 2) {
				x = between(-0.3, 1.3) * canvas.width; // a jump, maybe off the canvas
				y = between(-0.3, 1.3) * canvas.height;
				continue;
			}
			heading += between(-1, 1);
			const double step = std::exp(between(std::log(0.3), std::log(60.0)));
			x += step * std::cos(heading);
			y += step * std::sin(heading);
			if (i % 4 != 0) {
				const int change = int(random() % 6);
				pressure = change == 0 ? 0.0 : (change == 1 ? pressure : between(0, 1.5));
			}
		}
		for (int r = 0; r < 2; r++) {
			const int32_t width = 1 + int32_t(random() % uint32_t(canvas.width));
			const int32_t height = 1 + int32_t(random() % uint32_t(canvas.height));
			cases.spans_in(stroke, { int32_t(random() % uint32_t(canvas.width)) - width / 2,
					int32_t(random() % uint32_t(canvas.height)) - height / 2, width, height });
		}
		cases.spans_in(stroke, { 0, 0, canvas.width, canvas.height });
	}
	// Strokes on the pixel grid: segments exactly along the rows, the columns and the diagonals, retraced exactly,
	// brushes turned by exactly 0, a quarter and a half turn: forms that coincide, cancel or stand still along a row.
	const double grid_angles[] = { 0.0, 1.5707963267948966, 3.141592653589793, -0.0 };
	for (int i = 0; i < 24; i++) {
		const CanvasSize canvas = stroke_canvases[i % 3];
		const double radius = double(1 + random() % 24) * (i % 4 == 3 ? 0.5 : 1.0);
		const double aspect = i % 2 == 0 ? 1.0 : 0.5;
		const double angle = grid_angles[(i / 2) % 4];
		const double spacing = i % 3 == 2 ? 0.25 * double(1 + random() % 4) : 0.0;
		Stroke stroke(canvas, radius, radius * aspect, angle, spacing);
		cases.stroke_object(canvas, radius, radius * aspect, angle, spacing);
		double x = double(random() % uint32_t(canvas.width));
		double y = double(random() % uint32_t(canvas.height));
		double pressure = 1.0;
		double previous_x = x;
		double previous_y = y;
		const int points = 2 + int(random() % 10);
		for (int p = 0; p < points; p++) {
			cases.point(stroke, x, y, pressure);
			const int what = int(random() % 6);
			const double step = double(1 + random() % 30) * 0.5;
			const double here_x = x;
			const double here_y = y;
			if (what == 0) {
				x = previous_x; // back exactly where it came from
				y = previous_y;
			} else if (what == 1) {
				x += step;
			} else if (what == 2) {
				y -= step;
			} else if (what == 3) {
				x -= step;
				y += step;
			} else if (what == 4) {
				y += step;
			} else {
				pressure = pressure == 1.0 ? 0.5 : 1.0; // a pressure step where it stands, then on
			}
			previous_x = here_x;
			previous_y = here_y;
		}
		cases.spans_in(stroke, { 0, 0, canvas.width, canvas.height });
	}
	// Footprints of dabs on one another: the same dab twice, one shape at other heights, other sizes at one centre.
	cases.footprint({ { 40.5, 30.5, 9, 9, 0 }, { 40.5, 30.5, 9, 9, 0 }, { 40.5, 36.5, 9, 9, 0 },
						{ 40.5, 30.5, 6, 6, 0 }, { 40.5, 33, 9, 4, 0 } },
			{ 96, 64 });
	cases.footprint({ { 20, 20, 5, 5, 0 }, { 20, 26, 5, 5, 0 }, { 20, 32, 5, 5, 0 }, { 26, 20, 5, 5, 0 } }, { 96, 64 });

	// Refused brushes and points, with the reasons the addon must give.
	cases.stroke_object({ 96, 64 }, 0.0, 4.0, 0.0, 0.0);
	cases.stroke_object({ 96, 64 }, 4.0, 4.0, INFINITY, 0.0);
	cases.stroke_object({ 96, 64 }, 4.0, 4.0, 0.0, -1.0);
	cases.stroke_object({ 96, 64 }, 4.0, 4.0, 0.0, NAN);
	{
		Stroke stroke({ 96, 64 }, 4.0, 2.0, 0.5, 0.0);
		cases.stroke_object({ 96, 64 }, 4.0, 2.0, 0.5, 0.0);
		cases.point(stroke, NAN, 3.0, 1.0);
		cases.point(stroke, 10.0, 10.0, -0.5);
		cases.point(stroke, 10.0, 10.0, INFINITY);
		cases.point(stroke, 10.0, 10.0, 1e30);
		cases.point(stroke, 10.0, 10.0, 1.0);
		cases.point(stroke, 30.0, INFINITY, 1.0);
		cases.point(stroke, 30.0, 20.0, 0.5);
		cases.spans_in(stroke, { 0, 0, 96, 64 });
	}
	{
		// Stamped dabs a quarter pixel apart: a jump of 70,000 pixels would stamp 280,000 of them and is refused,
		// one of 6,000 is stamped, mostly off the canvas.
		Stroke stroke({ 96, 64 }, 1.0, 1.0, 0.0, 0.1);
		cases.stroke_object({ 96, 64 }, 1.0, 1.0, 0.0, 0.1);
		cases.point(stroke, 10.0, 10.0, 1.0);
		cases.point(stroke, 70010.0, 10.0, 1.0);
		cases.point(stroke, 10.0, 6010.0, 0.5);
		cases.point(stroke, 20.0, 20.0, 1.0);
		cases.spans_in(stroke, { 0, 0, 96, 64 });
	}

	// Whole path strokes in one call.
	for (int i = 0; i < 20; i++) {
		const CanvasSize canvas = stroke_canvases[i % 3];
		const double radius = std::exp(between(std::log(0.5), std::log(60.0)));
		std::vector<double> points;
		const int count = 1 + int(random() % 8);
		for (int p = 0; p < count; p++) {
			points.insert(points.end(), { between(-10, canvas.width + 10.0), between(-10, canvas.height + 10.0),
					i % 2 == 0 ? 1.0 : between(0, 1.5) });
		}
		cases.path(canvas, radius, radius * between(0.05, 1.0), between(-4, 4), points);
	}
	// Gently curving paths of one pressure, whose slabs share their corners along the bisector: turns of a few
	// hundredths of a radian and more, either way, and turns about MIN_JOINT_TURN, which stay with the resolver.
	for (int i = 0; i < 8; i++) {
		const CanvasSize canvas = stroke_canvases[i % 3];
		const double radius = i % 4 == 3 ? 128.0 : std::exp(between(std::log(2.0), std::log(80.0)));
		const double turn_size = i % 4 == 2 ? MIN_JOINT_TURN * between(0.5, 2.0) : between(0.01, 0.6);
		std::vector<double> points;
		double x = between(0.1, 0.9) * canvas.width;
		double y = between(0.1, 0.9) * canvas.height;
		double heading = between(-4, 4);
		const int count = 3 + int(random() % 10);
		for (int p = 0; p < count; p++) {
			points.insert(points.end(), { x, y, 1.0 });
			heading += random() % 2 == 0 ? turn_size : -turn_size;
			const double step = between(2, 30);
			x += step * std::cos(heading);
			y += step * std::sin(heading);
		}
		cases.path(canvas, radius, radius * (i % 2 == 0 ? 1.0 : between(0.2, 1.0)), between(-4, 4), points);
	}
	// Zigzags whose every corner has mirrored sides: the bisectors stand along a column through the pixel centres
	// or lie along a row of them, so pixels lie on them exactly, where the two slabs' forms are equal up to rounding.
	for (int i = 0; i < 8; i++) {
		const CanvasSize canvas = stroke_canvases[i % 3];
		const double radius = between(2, 40);
		const double across = double(2 + random() % 11);
		const double along = between(1, 30);
		double x = double(10 + random() % 40) + 0.5;
		double y = between(0.3, 0.7) * (i % 2 == 0 ? canvas.height : canvas.width);
		std::vector<double> points;
		const int count = 3 + int(random() % 7);
		for (int p = 0; p < count; p++) {
			points.insert(points.end(), { i % 2 == 0 ? x : y, i % 2 == 0 ? y : x, 1.0 });
			x += across;
			y += p % 2 == 0 ? along : -along;
		}
		cases.path(canvas, radius, radius * (i % 4 < 2 ? 1.0 : between(0.3, 1.0)), i % 3 == 0 ? -0.0 : 0.0, points);
	}

	ScaledStroke refused;
	refused.shape = { 0, 0, 4, 4, 0 };
	refused.polyline = { { 1, 1 }, { 9, 9 } };
	refused.radius_scales = { 1, 0 };
	cases.stroke(refused, { 96, 64 });

	// Each of validate_dab's and validate_scaled_stroke's refusals, whose words the addon reports.
	for (const Dab &dab : std::vector<Dab>{ { NAN, 3, 2, 2, 0 }, { 3, INFINITY, 2, 2, 0 }, { 3, 3, 2, 2, -INFINITY },
				 { 3, 3, 0, 2, 0 }, { 3, 3, 2, 1e31, 0 }, { 3, 3, 2, NAN, 0 } }) {
		cases.refused_dab(dab);
	}
	const auto refused_stroke = [&](std::vector<Point> p_polyline, std::vector<double> p_scales, double p_radius,
										double p_angle, double p_spacing, double p_first_along) {
		ScaledStroke stroke;
		stroke.shape = { 0, 0, p_radius, p_radius, p_angle };
		stroke.polyline = std::move(p_polyline);
		stroke.radius_scales = std::move(p_scales);
		stroke.spacing = p_spacing;
		stroke.first_along = p_first_along;
		cases.refused_stroke(stroke);
	};
	refused_stroke({}, {}, 4, 0, 1, 0);
	refused_stroke({ { 1, 1 }, { NAN, 9 } }, {}, 4, 0, 1, 0);
	refused_stroke({ { 1, 1 }, { 9, 9 } }, {}, 4, 0, 0, 0);
	refused_stroke({ { 1, 1 }, { 9, 9 } }, {}, 4, 0, INFINITY, 0);
	refused_stroke({ { 1, 1 }, { 9, 9 } }, {}, 4, 0, 1, -1);
	refused_stroke({ { 1, 1 }, { 9, 9 } }, {}, 4, 0, 1, NAN);
	refused_stroke({ { 0, 0 }, { 33554432, 0 } }, {}, 4, 0, 1, 0); // 2^25 dabs, beyond both sides' limits
	refused_stroke({ { 1, 1 }, { 1e308, 0 }, { -1e308, 0 } }, {}, 4, 0, 1, 0); // a length that overflows
	refused_stroke({ { 1, 1 }, { 9, 9 } }, { 1 }, 4, 0, 1, 0);
	refused_stroke({ { 1, 1 }, { 9, 9 } }, { 1, NAN }, 4, 0, 1, 0);
	refused_stroke({ { 1, 1 }, { 9, 9 } }, { 1, 20 }, 1e29, 0, 1e30, 0);
	refused_stroke({ { 1, 1 }, { 9, 9 } }, {}, 4, NAN, 1, 0);
	return std::fclose(out) == 0 ? 0 : 1;
}
