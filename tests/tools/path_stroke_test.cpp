// Path strokes through the tools, against distances worked out here: the stroke object's records, the call script's
// stroke commands and the pixel core painting a stroke a pointer move at a time.
#include <call_script.h>
#include <daubwell_tools/core_canvas.h>
#include <daubwell_tools/stroke_footprint.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "span_coverage.h"

using namespace daubwell_tools;

namespace {

using Real = long double;

struct Sample {
	double x;
	double y;
	double pressure;
};

struct PathCase {
	double radius_x;
	double radius_y;
	double angle;
	std::vector<Sample> samples;
};

// The brush's squared normalised length of an offset, from its axes: the first turned by the angle from +x toward +y.
struct Metric {
	Real axis_x;
	Real axis_y;
	Real inverse_rx2;
	Real inverse_ry2;
	Real dot(Real p_ux, Real p_uy, Real p_wx, Real p_wy) const {
		const Real u_along = p_ux * axis_x + p_uy * axis_y;
		const Real u_across = p_uy * axis_x - p_ux * axis_y;
		const Real w_along = p_wx * axis_x + p_wy * axis_y;
		const Real w_across = p_wy * axis_x - p_wx * axis_y;
		return u_along * w_along * inverse_rx2 + u_across * w_across * inverse_ry2;
	}
};

Metric metric_of(const PathCase &p_case) {
	const Real rx = p_case.radius_x;
	const Real ry = p_case.radius_y;
	return { std::cos(Real(p_case.angle)), std::sin(Real(p_case.angle)), 1 / (rx * rx), 1 / (ry * ry) };
}

// The squared normalised distance from (p_x, p_y) to the polyline at pressure 1: the least over its segments of the
// distance to the segment, each projected onto in the brush metric and clamped to its ends.
Real path_distance2(const Metric &p_metric, const std::vector<Sample> &p_samples, Real p_x, Real p_y) {
	Real least = std::numeric_limits<Real>::infinity();
	for (size_t i = 0; i < p_samples.size(); ++i) {
		const Real ax = p_samples[i].x;
		const Real ay = p_samples[i].y;
		const Real ux = p_x - ax;
		const Real uy = p_y - ay;
		Real along = 0;
		Real dx = 0;
		Real dy = 0;
		if (i + 1 < p_samples.size()) {
			dx = Real(p_samples[i + 1].x) - ax;
			dy = Real(p_samples[i + 1].y) - ay;
			const Real length2 = p_metric.dot(dx, dy, dx, dy);
			if (length2 > 0) {
				along = std::min(Real(1), std::max(Real(0), p_metric.dot(ux, uy, dx, dy) / length2));
			}
		}
		const Real wx = ux - along * dx;
		const Real wy = uy - along * dy;
		least = std::min(least, p_metric.dot(wx, wy, wx, wy));
	}
	return least;
}

// With pressure, bounds of the stroke's form at (p_x, p_y): a segment's pixels between its perpendiculars take the
// distance to its line at the pressure of their projection, a point's pixels beyond the perpendiculars of both its
// segments (a cap at an end) the distance to the point at its pressure; the pressure given or taken p_slack, the
// stroke's pieces of constant radius round it. r_low and r_high: the least of each, at the higher and lower pressure.
void tapered_bounds(const Metric &p_metric, const std::vector<Sample> &p_samples, Real p_slack, Real p_x, Real p_y,
		Real &r_low, Real &r_high) {
	const Real infinity = std::numeric_limits<Real>::infinity();
	r_low = infinity;
	r_high = infinity;
	const auto take = [&](Real p_distance2, Real p_pressure) {
		const Real higher = p_pressure + p_slack;
		const Real lower = p_pressure - p_slack;
		r_low = std::min(r_low, higher > 0 ? p_distance2 / (higher * higher) : infinity);
		r_high = std::min(r_high, lower > 0 ? p_distance2 / (lower * lower) : infinity);
	};
	const size_t count = p_samples.size();
	// The projection of the pixel onto segment i, in its own length (< 0 before its start, > 1 beyond its end).
	const auto projection = [&](size_t p_segment) {
		const Real dx = Real(p_samples[p_segment + 1].x) - p_samples[p_segment].x;
		const Real dy = Real(p_samples[p_segment + 1].y) - p_samples[p_segment].y;
		return p_metric.dot(p_x - p_samples[p_segment].x, p_y - p_samples[p_segment].y, dx, dy) /
				p_metric.dot(dx, dy, dx, dy);
	};
	for (size_t i = 0; i < count; ++i) {
		const Real ux = p_x - p_samples[i].x;
		const Real uy = p_y - p_samples[i].y;
		const bool beyond_before = i == 0 || projection(i - 1) >= 1;
		const bool before_after = i + 1 == count || projection(i) <= 0;
		if (beyond_before && before_after) {
			take(p_metric.dot(ux, uy, ux, uy), p_samples[i].pressure);
		}
		if (i + 1 == count) {
			break;
		}
		const Real along = projection(i);
		if (along >= 0 && along <= 1) {
			const Real dx = Real(p_samples[i + 1].x) - p_samples[i].x;
			const Real dy = Real(p_samples[i + 1].y) - p_samples[i].y;
			const Real wx = ux - along * dx;
			const Real wy = uy - along * dy;
			const Real pressure =
					p_samples[i].pressure + (Real(p_samples[i + 1].pressure) - p_samples[i].pressure) * along;
			take(p_metric.dot(wx, wy, wx, wy), pressure);
		}
	}
}

// The records of the whole stroke on a p_width x p_height canvas, one call.
std::vector<double> stroke_records(const PathCase &p_case, int32_t p_width, int32_t p_height) {
	Stroke stroke({ p_width, p_height }, p_case.radius_x, p_case.radius_y, p_case.angle);
	for (const Sample &sample : p_case.samples) {
		EXPECT_EQ(stroke.validate_point(sample.x, sample.y, sample.pressure), nullptr);
		stroke.add_point(sample.x, sample.y, sample.pressure);
	}
	std::vector<double> spans;
	stroke.append_spans_in({ 0, 0, p_width, p_height }, spans);
	return spans;
}

// Per pixel, the evaluated form of the record holding it, or -1; fails where two records hold one pixel.
std::vector<double> record_forms(const std::vector<double> &p_spans, int32_t p_width, int32_t p_height) {
	std::vector<double> forms(size_t(p_width) * p_height, -1.0);
	for (size_t k = 0; k < p_spans.size(); k += SPAN_FIELDS) {
		EXPECT_GE(p_spans[k + 1], 0.0);
		EXPECT_LE(p_spans[k + 2], p_width - 1.0);
		for (double x = p_spans[k + 1]; x <= p_spans[k + 2]; x += 1.0) {
			double &form = forms[size_t(p_spans[k]) * p_width + size_t(x)];
			EXPECT_LT(form, 0.0) << "pixel " << x << ", " << p_spans[k] << " in two records";
			form = daubwell::distance_form(
					(x + 0.5) - p_spans[k + 6], p_spans[k + 3], p_spans[k + 4] + p_spans[k + 4], p_spans[k + 5]);
		}
	}
	return forms;
}

// Random paths: the larger radius from 0.5 to 200 pixels, aspect 0.05 to 1, any angle; 1 to 8 samples anywhere on
// and round the canvas, so sharp corners, reversals and self-crossings come up, and strokes clipped by every edge,
// or a pen's samples, many and close together.
// p_pressure: each sample's pressure from 0 to 1.2, now and then exactly 0 (the radii change by at most 240 pixels
// along a segment, within the pieces' 1024); otherwise 1.
PathCase random_case(std::mt19937_64 &r_random, bool p_pressure) {
	std::uniform_real_distribution<double> unit(0.0, 1.0);
	PathCase path;
	const double radius = 0.5 * std::pow(400.0, unit(r_random));
	const double aspect = 0.05 + 0.95 * unit(r_random);
	const bool first_is_larger = unit(r_random) < 0.5;
	path.radius_x = first_is_larger ? radius : radius * aspect;
	path.radius_y = first_is_larger ? radius * aspect : radius;
	path.angle = -10.0 + 20.0 * unit(r_random);
	const double middle_x = 20.0 + 140.0 * unit(r_random);
	const double middle_y = 20.0 + 100.0 * unit(r_random);
	if (unit(r_random) < 0.3) {
		// A pen's samples: a wandering walk of steps from a fifth of a pixel to 6 pixels, the pressure drifting.
		const int count = 2 + int(r_random() % 23);
		double x = middle_x;
		double y = middle_y;
		double heading = 7.0 * unit(r_random);
		double pressure = p_pressure ? unit(r_random) : 1.0;
		for (int i = 0; i < count; ++i) {
			path.samples.push_back({ x, y, pressure });
			heading += 1.5 * (unit(r_random) - 0.5);
			const double step = 0.2 + 5.8 * unit(r_random) * unit(r_random);
			x += step * std::cos(heading);
			y += step * std::sin(heading);
			if (p_pressure) {
				pressure = std::min(1.2, std::max(0.0, pressure + 0.3 * (unit(r_random) - 0.5)));
			}
		}
		return path;
	}
	const int count = 1 + int(r_random() % 8);
	// Short paths for small brushes now and then, so that their corners are seen pixel by pixel.
	const double reach = unit(r_random) < 0.5 ? 260.0 : 30.0 + 4.0 * radius;
	for (int i = 0; i < count; ++i) {
		double pressure = 1.0;
		if (p_pressure) {
			pressure = unit(r_random) < 0.15 ? 0.0 : 1.2 * unit(r_random);
		}
		path.samples.push_back(
				{ middle_x + reach * (unit(r_random) - 0.5), middle_y + reach * (unit(r_random) - 0.5), pressure });
	}
	return path;
}

constexpr int32_t WIDTH = 180;
constexpr int32_t HEIGHT = 140;
// Forms agree within this share of the distance, or of 1e-3 near the path, where the records' rounding is
// absolute (about 1e-15 of the form's terms).
constexpr Real RELATIVE_TOLERANCE = 1e-9;
// Every pixel at most this far from the path (squared, normalised) is in a record, below the reject level.
constexpr Real SURE_REACH = 1.24;

// Every pixel is in at most one record; a record's pixel has the squared normalised distance to the path as its
// form; every pixel within SURE_REACH of the path is in a record. With pressure the form lies between the tapered
// stroke's at its pressure give or take a quarter pixel of the larger radius (MAX_EDGE_STEP).
TEST(PathStroke, EveryPixelHasItsDistanceToThePath) {
	// Fixtures random paths seldom give: a reversal onto the start, right angles through pixel centres, samples on
	// pixel corners, repeated samples, a segment of 1e-9 pixels, a path down a column of centres, a hairpin, and a
	// reversal with pressure from 0.2 to 1.2 and back to 0.
	const PathCase fixed[] = {
		{ 8, 5, 0.4, { { 30, 30, 1 }, { 120, 90, 1 }, { 30, 30, 1 } } },
		{ 6, 6, 0, { { 20.5, 20.5, 1 }, { 60.5, 20.5, 1 }, { 60.5, 70.5, 1 }, { 20.5, 20.5, 1 } } },
		{ 5, 3, 0, { { 10, 10, 1 }, { 50, 10, 1 }, { 50, 50, 1 } } },
		{ 7, 7, 0, { { 40, 40, 1 }, { 40, 40, 1 }, { 90, 60, 1 }, { 90, 60, 1 }, { 90, 60, 1 }, { 40, 100, 1 } } },
		{ 10, 4, 1, { { 80, 70, 1 }, { 80 + 1e-9, 70, 1 }, { 120, 75, 1 } } },
		{ 4, 9, 0.3, { { 100.5, 10.5, 1 }, { 100.5, 130.5, 1 } } },
		{ 12, 12, 0, { { 20, 60, 1 }, { 160, 62, 1 }, { 20, 64, 1 } } },
		{ 9, 6, 0.7, { { 30, 30, 0.2 }, { 120, 90, 1.2 }, { 30, 30, 0 } } },
	};
	std::mt19937_64 random(20261231);
	for (const bool pressure : { false, true }) {
		size_t recorded = 0;
		size_t edge = 0;
		std::vector<PathCase> paths;
		for (const PathCase &path : fixed) {
			bool tapered = false;
			for (const Sample &sample : path.samples) {
				tapered = tapered || sample.pressure != 1.0;
			}
			if (tapered == pressure) {
				paths.push_back(path);
			}
		}
		for (int trial = 0; trial < 100; ++trial) {
			paths.push_back(random_case(random, pressure));
		}
		for (size_t trial = 0; trial < paths.size(); ++trial) {
			const PathCase &path = paths[trial];
			SCOPED_TRACE(::testing::Message()
					<< (pressure ? "pressure " : "") << "case " << trial << ": radii " << path.radius_x << ", "
					<< path.radius_y << ", angle " << path.angle << ", " << path.samples.size() << " samples");
			const std::vector<double> forms = record_forms(stroke_records(path, WIDTH, HEIGHT), WIDTH, HEIGHT);
			const Metric metric = metric_of(path);
			const Real slack = MAX_EDGE_STEP / std::max(path.radius_x, path.radius_y);
			for (int32_t y = 0; y < HEIGHT; ++y) {
				for (int32_t x = 0; x < WIDTH; ++x) {
					const double form = forms[size_t(y) * WIDTH + x];
					Real low = 0;
					Real high = 0;
					if (pressure) {
						tapered_bounds(metric, path.samples, slack, x + Real(0.5), y + Real(0.5), low, high);
					} else {
						low = high = path_distance2(metric, path.samples, x + Real(0.5), y + Real(0.5));
					}
					if (high <= SURE_REACH) {
						ASSERT_GE(form, 0.0)
								<< "pixel " << x << ", " << y << " at " << double(high) << " is in no record";
					}
					if (form < 0.0) {
						continue;
					}
					recorded++;
					edge += form >= 0.8 && form <= 1.244 ? 1 : 0;
					ASSERT_GE(form, low - RELATIVE_TOLERANCE * std::max(low, Real(1e-3)))
							<< "pixel " << x << ", " << y << ": form " << form << ", distance " << double(low);
					ASSERT_LE(form, high + RELATIVE_TOLERANCE * std::max(high, Real(1e-3)))
							<< "pixel " << x << ", " << y << ": form " << form << ", distance " << double(high);
				}
			}
		}
		EXPECT_GT(recorded, size_t(WIDTH) * HEIGHT * 10);
		EXPECT_GT(edge, size_t(WIDTH) * HEIGHT);
	}
}

// A straight path along a row of pixel centres lies on them: between its ends their form is 0, to the bit, whatever
// the brush and pressure (a slab along the rows has the constant form of the row's offset, here 0).
TEST(PathStroke, PathAlongPixelCentresHasFormZeroOnThem) {
	const PathCase cases[] = {
		{ 6, 6, 0, { { 10.5, 20.5, 1 }, { 150.5, 20.5, 1 } } },
		{ 40, 3, 0.9, { { 170.5, 60.5, 1 }, { 5.5, 60.5, 1 } } },
		{ 0.5, 0.2, -2.3, { { 12.5, 7.5, 1 }, { 90.5, 7.5, 1 }, { 160.5, 7.5, 1 } } },
		{ 150, 30, 4, { { -60.5, 100.5, 1 }, { 250.5, 100.5, 1 } } },
		{ 9, 5, 0.3, { { 20.5, 130.5, 0.2 }, { 100.5, 130.5, 1.1 }, { 160.5, 130.5, 0.05 } } },
	};
	for (const PathCase &path : cases) {
		SCOPED_TRACE(::testing::Message() << "radii " << path.radius_x << ", " << path.radius_y);
		const std::vector<double> forms = record_forms(stroke_records(path, WIDTH, HEIGHT), WIDTH, HEIGHT);
		const double row = std::floor(path.samples.front().y);
		const double from = std::min(path.samples.front().x, path.samples.back().x);
		const double to = std::max(path.samples.front().x, path.samples.back().x);
		size_t checked = 0;
		for (int32_t x = 0; x < WIDTH; ++x) {
			if (x + 0.5 > from && x + 0.5 < to) {
				EXPECT_EQ(forms[size_t(row) * WIDTH + x], 0.0) << "column " << x;
				checked++;
			}
		}
		EXPECT_GT(checked, 60u);
	}
}

// The bytes of one call of the pixel core on p_pixels, with fresh maps as a raster's caches give them.
void walk_on_core(std::vector<uint8_t> &r_pixels, const std::vector<double> &p_spans) {
	CoreCanvas core(WIDTH, HEIGHT, 1);
	core.pixels = std::move(r_pixels);
	const daubwell::BrushStroke brush{ { 0.6f, 0.1f, 0.3f, 0.95f }, 0.8, 97, false };
	daubwell::walk_span_records(core.view(), p_spans.data(), int64_t(p_spans.size()), brush);
	r_pixels = std::move(core.pixels);
}

std::string hex(double p_value) {
	char text[40];
	std::snprintf(text, sizeof(text), "%a", p_value);
	return text;
}

// A path stroke painted a pointer move a call, each call restoring the move's region from the picture before the
// stroke and painting there the stroke's records so far, is the stroke painted in one call, byte for byte; the same
// stroke in a script's scaled_stroke gives that call's records, and its stamped dabs a stamped_pen_stroke's. Painting
// only each move's records builds up, which shows that the check bites.
TEST(PathStroke, StrokePaintedAMoveACallIsTheStrokeInOneCall) {
	std::vector<uint8_t> before(size_t(WIDTH) * HEIGHT * 4);
	for (size_t i = 0; i < before.size(); ++i) {
		before[i] = uint8_t(i * 13 % 253);
	}
	// Round and flat brushes, a hairline, pressure from 0 and back, sharp corners and a crossing.
	const PathCase cases[] = {
		{ 12, 12, 0, { { 10, 20, 1 }, { 60, 80, 1 }, { 90, 30, 1 }, { 150, 70, 1 }, { 120, 90, 1 } } },
		{ 20, 4, 0.8, { { 20, 120, 0 }, { 70, 40, 1.2 }, { 100, 110, 0.6 }, { 170, 20, 0.1 } } },
		{ 1, 0.6, -0.4, { { 5, 5, 1 }, { 175, 135, 1 }, { 5, 135, 1 }, { 175, 5, 1 } } },
		{ 30, 18, 2.2, { { 90, 70, 0.3 }, { 95, 72, 1 }, { 60, 100, 0.8 }, { 150, 40, 0 } } },
	};
	for (PathCase path : cases) {
		// A pen's samples a few pixels apart along the path.
		std::vector<Sample> samples{ path.samples.front() };
		for (size_t i = 1; i < path.samples.size(); ++i) {
			for (int step = 1; step <= 6; ++step) {
				const double share = step / 6.0;
				const Sample &from = path.samples[i - 1];
				const Sample &to = path.samples[i];
				samples.push_back({ from.x + (to.x - from.x) * share, from.y + (to.y - from.y) * share,
						from.pressure + (to.pressure - from.pressure) * share });
			}
		}
		path.samples = samples;
		SCOPED_TRACE(::testing::Message() << "radii " << path.radius_x << ", " << path.radius_y);

		const std::vector<double> one_call_spans = stroke_records(path, WIDTH, HEIGHT);
		std::vector<uint8_t> one_call = before;
		walk_on_core(one_call, one_call_spans);

		Stroke stroke({ WIDTH, HEIGHT }, path.radius_x, path.radius_y, path.angle);
		std::vector<uint8_t> restored = before;
		std::vector<uint8_t> moves_alone = before;
		for (size_t i = 0; i < samples.size(); ++i) {
			const Sample &sample = samples[i];
			const PixelRegion region = stroke.add_point(sample.x, sample.y, sample.pressure);
			for (int32_t y = std::max(region.y, 0); y < std::min(region.y + region.height, HEIGHT); ++y) {
				const size_t start = (size_t(y) * WIDTH + size_t(std::max(region.x, 0))) * 4;
				const size_t end = (size_t(y) * WIDTH + size_t(std::min(region.x + region.width, WIDTH))) * 4;
				if (start < end) {
					std::copy(before.begin() + start, before.begin() + end, restored.begin() + start);
				}
			}
			std::vector<double> spans;
			stroke.append_spans_in(region, spans);
			walk_on_core(restored, spans);
			// Only the move's own piece: a stroke of the last two samples.
			Stroke piece({ WIDTH, HEIGHT }, path.radius_x, path.radius_y, path.angle);
			if (i > 0) {
				piece.add_point(samples[i - 1].x, samples[i - 1].y, samples[i - 1].pressure);
			}
			const PixelRegion piece_region = piece.add_point(sample.x, sample.y, sample.pressure);
			spans.clear();
			piece.append_spans_in(piece_region, spans);
			walk_on_core(moves_alone, spans);
		}
		EXPECT_TRUE(restored == one_call) << "the stroke painted move by move differs from one call";
		EXPECT_FALSE(moves_alone == one_call) << "moves painted alone were expected to build up at the joins";

		std::string script = "canvas " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) +
				"\nblend 1 0 0 1 1 0 0\nscaled_stroke " + hex(path.radius_x) + " " + hex(path.radius_y) + " " +
				hex(path.angle);
		for (const Sample &sample : samples) {
			script += " " + hex(sample.x) + " " + hex(sample.y) + " " + hex(sample.pressure);
		}
		const daubwell::script::ParsedScript parsed =
				daubwell::script::parse_call_script(script + "\nend\n", { 4096, 4096, 4096 * 4096 }, "");
		ASSERT_FALSE(parsed.error) << parsed.error->message;
		EXPECT_EQ(std::get<daubwell::script::BlendCall>(parsed.steps.back()).spans, one_call_spans);

		// The stroke object's stamped dabs, a third of the radius apart, as a script's stamped_pen_stroke.
		Stroke stamped({ WIDTH, HEIGHT }, path.radius_x, path.radius_y, path.angle, 1.0 / 3.0);
		std::string stamped_script = "canvas " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) +
				"\nblend 1 0 0 1 1 0 0\nstamped_pen_stroke " + hex(path.radius_x) + " " + hex(path.radius_y) + " " +
				hex(path.angle) + " " + hex(1.0 / 3.0);
		for (const Sample &sample : samples) {
			stamped.add_point(sample.x, sample.y, sample.pressure);
			stamped_script += " " + hex(sample.x) + " " + hex(sample.y) + " " + hex(sample.pressure);
		}
		std::vector<double> stamped_spans;
		stamped.append_spans_in({ 0, 0, WIDTH, HEIGHT }, stamped_spans);
		const daubwell::script::ParsedScript stamped_parsed =
				daubwell::script::parse_call_script(stamped_script + "\nend\n", { 4096, 4096, 4096 * 4096 }, "");
		ASSERT_FALSE(stamped_parsed.error) << stamped_parsed.error->message;
		EXPECT_FALSE(stamped_spans.empty());
		EXPECT_EQ(std::get<daubwell::script::BlendCall>(stamped_parsed.steps.back()).spans, stamped_spans);
	}
}

} // namespace
