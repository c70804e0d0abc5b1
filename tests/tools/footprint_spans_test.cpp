#include "daubwell_tools/footprint_spans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "daubwell_tools/stroke_dabs.h"
#include "documented_form.h"

using namespace daubwell_tools;

namespace {

using Pixel = std::pair<int64_t, int64_t>; // row, column

// Every pixel of the records, with the form its record gives it; fails on a pixel in two records.
std::map<Pixel, RowForm> pixels_of(const std::vector<double> &p_spans, const CanvasSize &p_canvas) {
	std::map<Pixel, RowForm> pixels;
	for (size_t i = 0; i < p_spans.size(); i += SPAN_FIELDS) {
		const double row = p_spans[i], x_first = p_spans[i + 1], x_last = p_spans[i + 2];
		EXPECT_TRUE(row == std::floor(row) && x_first == std::floor(x_first) && x_last == std::floor(x_last));
		EXPECT_TRUE(row >= 0 && row < p_canvas.height && x_first >= 0 && x_first <= x_last && x_last < p_canvas.width)
				<< "record " << i / SPAN_FIELDS << " leaves the canvas";
		for (double x = x_first; x <= x_last; x += 1.0) {
			const bool fresh = pixels.emplace(Pixel{ int64_t(row), int64_t(x) },
											 RowForm{ p_spans[i + 3], p_spans[i + 4], p_spans[i + 5], p_spans[i + 6] })
									   .second;
			EXPECT_TRUE(fresh) << "pixel " << x << ", " << row << " lies in two records";
		}
	}
	return pixels;
}

bool inside(const Pixel &p_pixel, const PixelRegion &p_region) {
	return p_pixel.second >= p_region.x && p_pixel.second < int64_t(p_region.x) + p_region.width &&
			p_pixel.first >= p_region.y && p_pixel.first < int64_t(p_region.y) + p_region.height;
}

// Checks a footprint's records against brute force over every pixel of the canvas near the dabs: each pixel within
// reach of a dab and inside the region lies in exactly one record, which carries the form of its least-form dab (the
// earliest among equals); the records hold no pixel that no dab's own records hold, nor any outside the region (the
// whole canvas when it is empty). Answers how many pixels were held to their least-form dab.
size_t check_against_brute_force(
		const std::vector<Dab> &p_dabs, const CanvasSize &p_canvas, const PixelRegion &p_region = {}) {
	const bool whole = p_region.width == 0;
	const PixelRegion region = whole ? PixelRegion{ 0, 0, p_canvas.width, p_canvas.height } : p_region;
	std::vector<double> spans = { 1, 2, 3 };
	const bool accepted =
			whole ? append_footprint_spans(p_dabs, p_canvas, spans) : append_footprint_spans_in(p_dabs, region, spans);
	if (!accepted) {
		ADD_FAILURE() << "refused";
		return 0;
	}
	EXPECT_EQ(std::vector<double>(spans.begin(), spans.begin() + 3), (std::vector<double>{ 1, 2, 3 })) << "appends";
	spans.erase(spans.begin(), spans.begin() + 3);
	const std::map<Pixel, RowForm> pixels = pixels_of(spans, p_canvas);

	std::map<Pixel, bool> reached; // by any dab's own records
	for (const Dab &dab : p_dabs) {
		std::vector<double> own;
		append_dab_spans(dab, p_canvas, own);
		for (size_t i = 0; i < own.size(); i += SPAN_FIELDS) {
			for (double x = own[i + 1]; x <= own[i + 2]; x += 1.0) {
				reached[{ int64_t(own[i]), int64_t(x) }] = true;
			}
		}
	}
	for (const auto &[pixel, form] : pixels) {
		EXPECT_TRUE(reached.count(pixel))
				<< "pixel " << pixel.second << ", " << pixel.first << " is claimed needlessly";
		EXPECT_TRUE(inside(pixel, region))
				<< "pixel " << pixel.second << ", " << pixel.first << " is outside the region";
	}
	size_t checked = 0;
	for (const auto &[pixel, unused] : reached) {
		if (!inside(pixel, region)) {
			continue;
		}
		const double row = (double)pixel.first;
		const double x = (double)pixel.second;
		size_t least_dab = 0;
		RowForm least_form{};
		double least = INFINITY;
		for (size_t d = 0; d < p_dabs.size(); d++) {
			const RowForm form = documented_row_form(p_dabs[d], row);
			const double dist2 = rasteriser_dist2(form, x);
			if (dist2 < least) {
				least = dist2;
				least_dab = d;
				least_form = form;
			}
		}
		if (least > QUICK_REJECT_DIST2) {
			continue; // out of every dab's reach: whether a margin claims it does not matter
		}
		checked++;
		const auto found = pixels.find(pixel);
		if (found == pixels.end()) {
			ADD_FAILURE() << "pixel " << x << ", " << row << " is in no record";
			return checked;
		}
		EXPECT_EQ(found->second, least_form)
				<< "pixel " << x << ", " << row << " is not its least-form dab " << least_dab << "'s";
	}
	return checked;
}

TEST(FootprintSpans, RandomStrokesGiveEachPixelToItsLeastFormDab) {
	std::mt19937_64 random(20261223);
	std::uniform_real_distribution<double> coordinate(-20.0, 100.0);
	std::uniform_real_distribution<double> log_radius(std::log(0.7), std::log(24.0));
	std::uniform_real_distribution<double> aspect(0.25, 1.0);
	std::uniform_real_distribution<double> angle(-4.0, 4.0);
	std::uniform_real_distribution<double> scale(0.3, 1.6);
	std::uniform_real_distribution<double> spacing_share(0.08, 1.2);
	const CanvasSize canvas{ 80, 60 };
	size_t checked = 0;
	for (int i = 0; i < 300; i++) {
		ScaledStroke stroke;
		const double radius = std::exp(log_radius(random));
		const double radius_y = radius * aspect(random);
		stroke.shape = { 0, 0, radius, radius_y, angle(random) };
		stroke.spacing = radius * spacing_share(random);
		const int points = 2 + int(random() % 4);
		for (int p = 0; p < points; p++) {
			const double x = coordinate(random);
			const double y = coordinate(random) * 0.75;
			stroke.polyline.push_back({ x, y });
			if (i % 2 == 0) {
				stroke.radius_scales.push_back(scale(random));
			}
		}
		std::vector<Dab> dabs;
		ASSERT_TRUE(append_stroke_dabs(stroke, dabs));
		// Every fifth stroke unclipped, far from the origin; every third cut to a region.
		const bool unclipped = i % 5 == 0;
		if (unclipped) {
			for (Dab &dab : dabs) {
				dab.center_x += 1e4;
				dab.center_y += 3e3;
			}
		}
		PixelRegion region;
		if (i % 3 == 0) {
			region = unclipped ? PixelRegion{ 10000, 3010, 40, 30 }
							   : PixelRegion{ int32_t(random() % 40), int32_t(random() % 30), 40, 30 };
		}
		SCOPED_TRACE(testing::Message() << "stroke " << i << ", " << dabs.size() << " dabs");
		checked += check_against_brute_force(dabs, unclipped ? CanvasSize{ 20000, 6000 } : canvas, region);
		if (HasFailure()) {
			return;
		}
	}
	EXPECT_GT(checked, 200000u) << "the strokes must mostly lie on their canvases";
}

// Dabs on one spot tie everywhere: the earlier dab takes every pixel, so a stroke that turns back on itself keeps its
// first pass.
TEST(FootprintSpans, TiesGoToTheEarlierDab) {
	const std::vector<Dab> dabs = { { 20.5, 20.5, 6, 6, 0 }, { 20.5, 20.5, 6, 6, 0 }, { 20.5, 20.5, 3, 3, 0 } };
	EXPECT_GT(check_against_brute_force(dabs, { 40, 40 }), 100u);
	std::vector<double> alone;
	std::vector<double> together;
	ASSERT_TRUE(append_dab_spans(dabs[0], { 40, 40 }, alone));
	ASSERT_TRUE(append_footprint_spans(dabs, { 40, 40 }, together));
	EXPECT_EQ(together, alone) << "a single dab, or dabs hidden by it, are that dab's own records";
}

TEST(FootprintSpans, RefusesWhatADabOrCanvasRefuses) {
	const std::vector<Dab> refused = { { 1, 1, 2, 2, 0 }, { 1, 1, 0, 2, 0 } };
	std::vector<double> spans = { 7 };
	EXPECT_FALSE(append_footprint_spans(refused, { 8, 8 }, spans));
	EXPECT_FALSE(append_footprint_spans({ { 1, 1, 2, 2, 0 } }, { 0, 8 }, spans));
	EXPECT_EQ(spans, std::vector<double>{ 7 });
	EXPECT_FALSE(append_footprint_spans_in(refused, { 0, 0, 8, 8 }, spans));
	EXPECT_TRUE(append_footprint_spans({}, { 8, 8 }, spans));
	EXPECT_TRUE(append_footprint_spans_in({ { 1, 1, 2, 2, 0 } }, { 0, 0, 0, 8 }, spans)) << "an empty region";
	EXPECT_EQ(spans, std::vector<double>{ 7 });
}

// The region is the bounding box of the dabs' records on the canvas.
TEST(FootprintSpans, RegionHoldsEveryPixelOfTheRecords) {
	struct Case {
		const char *name;
		std::vector<Dab> dabs;
		PixelRegion expected;
	};
	const Case cases[] = {
		{ "unit circle on a pixel centre: a plus", { { 10.5, 20.5, 1, 1, 0 } }, { 9, 19, 3, 3 } },
		{ "two dabs", { { 10.5, 20.5, 1, 1, 0 }, { 30.5, 5.5, 1, 1, 0 } }, { 9, 4, 23, 18 } },
		{ "clipped by the canvas", { { 0.5, 0.5, 1, 1, 0 } }, { 0, 0, 2, 2 } },
		{ "off the canvas", { { -50, 5, 3, 3, 0 } }, { 0, 0, 0, 0 } },
		{ "none", {}, { 0, 0, 0, 0 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const PixelRegion region = footprint_region(c.dabs, { 64, 48 });
		EXPECT_EQ(region.x, c.expected.x);
		EXPECT_EQ(region.y, c.expected.y);
		EXPECT_EQ(region.width, c.expected.width);
		EXPECT_EQ(region.height, c.expected.height);
	}
}

// Two dabs at each radius limit sharing rows; the largest pair's record ends lie near 1e30 before the canvas clips
// them.
TEST(FootprintSpans, DabsAtTheRadiusLimitsShareRows) {
	for (double radius : { MIN_DAB_RADIUS, MAX_DAB_RADIUS }) {
		SCOPED_TRACE(radius);
		check_against_brute_force({ { 10, 10, radius, radius, 0 }, { 12, 10, radius, radius, 0.3 } }, { 33, 7 });
	}
	EXPECT_EQ(check_against_brute_force(
					  { { 10, 10, MAX_DAB_RADIUS, MAX_DAB_RADIUS, 0 }, { 12, 10, 1, 1, 0 } }, { 33, 7 }),
			33u * 7u)
			<< "the largest dab holds the whole canvas";
}

} // namespace
