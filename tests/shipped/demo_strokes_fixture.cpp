// Writes a scripted pointer path for the demo's canvas (pen strokes with pressure across tile corners, a click, a
// mouse stroke off the canvas, eraser strokes over its top left corner and across the paint) and the calls the C++
// tools library makes for it, painting as the demo does: the demo, run in the engine on the same path, must make the
// same calls to the bit. Doubles are written as the hex of their little-endian bytes; the path's coordinates and
// pressures are floats, as the engine's pointer events hold them. Given a second file, it also paints the calls on
// the pixel core, tile by tile as the demo does (restoring each segment's region from the tile before the stroke),
// and writes the canvas there as a PNG: the picture the demo paints for the path.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <daubwell_tools/core_canvas.h>
#include <daubwell_tools/footprint_spans.h>
#include <daubwell_tools/png_io.h>
#include <daubwell_tools/stroke_dabs.h>

#include "doubles_hex.h"
#include <daubwell_tools/tile_footprints.h>

using namespace daubwell_tools;

namespace {

// The demo's canvas (demo/paint_canvas.gd); the engine test checks that they agree.
constexpr int32_t CANVAS_WIDTH = 2048;
constexpr int32_t CANVAS_HEIGHT = 1536;
constexpr int32_t TILE_SIZE = 256;
constexpr int32_t TILE_COLUMNS = CANVAS_WIDTH / TILE_SIZE;
// The demo's brush colour and opacity.
const daubwell::BrushColor DEMO_COLOR{ 0.1f, 0.3f, 0.8f, 1.0f };
constexpr double DEMO_OPACITY = 0.6;

// The demo's stroke building, event by event, writing each event and the calls it makes.
class DemoCanvas {
public:
	explicit DemoCanvas(FILE *p_out) : out(p_out) {
		for (int32_t tile = 0; tile < TILE_COLUMNS * (CANVAS_HEIGHT / TILE_SIZE); ++tile) {
			tiles.emplace_back(TILE_SIZE, TILE_SIZE, 0);
			std::fill(tiles.back().pixels.begin(), tiles.back().pixels.end(), uint8_t(255));
			for (size_t alpha = 3; alpha < tiles.back().pixels.size(); alpha += 4) {
				tiles.back().pixels[alpha] = 0;
			}
		}
		std::fprintf(out, "canvas %d %d %d\n", CANVAS_WIDTH, CANVAS_HEIGHT, TILE_SIZE);
	}

	void brush(double p_radius, double p_spacing, bool p_erase) {
		radius = p_radius;
		spacing = p_spacing;
		erase = p_erase;
		std::fprintf(out, "brush %s %d\n", doubles_hex({ radius, spacing }).c_str(), int(erase));
	}

	void press(float p_x, float p_y) {
		std::fprintf(out, "press %s\n", doubles_hex({ p_x, p_y }).c_str());
		stroke_seed++;
		before_stroke.clear();
		start = { p_x, p_y };
		stroke.clear();
		painting = true;
	}

	// A mouse reports pressure 0.
	void move(float p_x, float p_y, float p_pressure) {
		std::fprintf(out, "move %s\n", doubles_hex({ p_x, p_y, p_pressure }).c_str());
		if (!painting) {
			return;
		}
		const double pressure = p_pressure > 0.0f ? double(p_pressure) : 1.0;
		ScaledStroke segment = shape();
		if (stroke.empty()) {
			segment.polyline = { start, { p_x, p_y } };
			segment.radius_scales = { pressure, pressure };
		} else {
			const Dab &last = stroke.back();
			segment.polyline = { { last.center_x, last.center_y }, { p_x, p_y } };
			segment.radius_scales = { last.radius_x / radius, pressure };
			segment.first_along = spacing;
		}
		paint(segment);
	}

	// The canvas put together from its tiles.
	RgbaImage picture() const {
		RgbaImage image{ CANVAS_WIDTH, CANVAS_HEIGHT, std::vector<uint8_t>(size_t(CANVAS_WIDTH) * CANVAS_HEIGHT * 4) };
		for (size_t tile = 0; tile < tiles.size(); ++tile) {
			const size_t x = tile % TILE_COLUMNS * TILE_SIZE;
			const size_t y = tile / TILE_COLUMNS * TILE_SIZE;
			for (size_t row = 0; row < TILE_SIZE; ++row) {
				std::copy_n(tiles[tile].pixels.begin() + row * TILE_SIZE * 4, TILE_SIZE * 4,
						image.pixels.begin() + ((y + row) * CANVAS_WIDTH + x) * 4);
			}
		}
		return image;
	}

	void release() {
		std::fprintf(out, "release\n");
		if (painting && stroke.empty()) {
			ScaledStroke dot = shape();
			dot.polyline = { start };
			dot.radius_scales = { 1.0 };
			paint(dot);
		}
		painting = false;
	}

private:
	ScaledStroke shape() const {
		ScaledStroke stroke_shape;
		stroke_shape.shape = { 0.0, 0.0, radius, radius, 0.0 };
		stroke_shape.spacing = spacing;
		return stroke_shape;
	}

	void paint(const ScaledStroke &p_segment) {
		std::vector<Dab> new_dabs;
		append_stroke_dabs(p_segment, new_dabs);
		stroke.insert(stroke.end(), new_dabs.begin(), new_dabs.end());
		const PixelRegion region = footprint_region(new_dabs, { CANVAS_WIDTH, CANVAS_HEIGHT });
		std::vector<TileCall> calls;
		append_tile_footprints(stroke, region, TILE_SIZE, calls);
		for (const TileCall &call : calls) {
			const int64_t seed = tile_seed(stroke_seed, call.column, call.row);
			std::fprintf(out, "call %d %d %lld %d %s\n", call.column, call.row, static_cast<long long>(seed),
					int(erase), doubles_hex(call.spans).c_str());
			paint_tile(call, seed);
		}
	}

	// What the demo's call does to its tile: the region's part back from before the stroke, then the records.
	void paint_tile(const TileCall &p_call, int64_t p_seed) {
		CoreCanvas &tile = tiles[size_t(p_call.row) * TILE_COLUMNS + p_call.column];
		const std::vector<uint8_t> &before =
				before_stroke.try_emplace(p_call.row * TILE_COLUMNS + p_call.column, tile.pixels).first->second;
		for (int32_t row = p_call.region.y; row < p_call.region.y + p_call.region.height; ++row) {
			const size_t first = (size_t(row) * TILE_SIZE + p_call.region.x) * 4;
			std::copy_n(before.begin() + first, size_t(p_call.region.width) * 4, tile.pixels.begin() + first);
		}
		// A raster's jitter map holds one seed's noise.
		std::fill(tile.jitter_map.begin(), tile.jitter_map.end(), -1.0f);
		tile.visit_generation++;
		const daubwell::BrushStroke brush{ DEMO_COLOR, DEMO_OPACITY, p_seed, erase };
		daubwell::walk_span_records(tile.view(), p_call.spans.data(), int64_t(p_call.spans.size()), brush);
	}

	FILE *out;
	double radius = 14.0;
	double spacing = 3.0;
	bool erase = false;
	int64_t stroke_seed = 0;
	bool painting = false;
	Point start;
	std::vector<Dab> stroke;
	std::vector<CoreCanvas> tiles;
	std::map<int32_t, std::vector<uint8_t>> before_stroke; // by tile, the tiles the stroke painted
};

// Moves from (p_x, p_y) by random steps of up to p_step pixels, some shorter than a spacing.
void wander(DemoCanvas &r_canvas, std::mt19937 &r_random, float p_x, float p_y, float p_dx, float p_dy, int p_moves,
		bool p_pen) {
	std::uniform_real_distribution<float> jiggle(-0.6f, 1.4f);
	std::uniform_real_distribution<float> pressure(0.05f, 1.0f);
	r_canvas.press(p_x, p_y);
	for (int i = 0; i < p_moves; ++i) {
		p_x += p_dx * jiggle(r_random);
		p_y += p_dy * jiggle(r_random);
		r_canvas.move(p_x, p_y, p_pen ? pressure(r_random) : 0.0f);
	}
	r_canvas.release();
}

} // namespace

int main(int p_argc, char **p_argv) {
	if (p_argc != 2 && p_argc != 3) {
		std::fprintf(stderr, "usage: demo_strokes_fixture OUT [PICTURE.png]\n");
		return 2;
	}
	FILE *out = std::fopen(p_argv[1], "w");
	if (out == nullptr) {
		std::perror(p_argv[1]);
		return 1;
	}
	std::mt19937 random(16);
	DemoCanvas canvas(out);
	// A pen across the corner of four tiles, then a mouse on past the right edge.
	wander(canvas, random, 200.25f, 230.5f, 9.0f, 6.0f, 24, true);
	canvas.brush(30.5, 7.5, false);
	wander(canvas, random, 1960.0f, 700.75f, 11.0f, 1.5f, 20, false);
	// A click, a dot at full size.
	canvas.press(768.0f, 512.0f);
	canvas.release();
	// Moves before a press paint nothing; an eraser over the top left corner, and one across the pen's stroke.
	canvas.move(5.0f, 5.0f, 0.5f);
	canvas.brush(40.0, 4.0, true);
	wander(canvas, random, 30.0f, -20.0f, -3.0f, 5.0f, 12, true);
	canvas.brush(9.0, 2.0, true);
	wander(canvas, random, 215.0f, 190.0f, 2.5f, 14.0f, 12, false);
	std::string error;
	if (p_argc == 3 && !write_png_file(p_argv[2], canvas.picture(), error)) {
		std::fprintf(stderr, "%s: %s\n", p_argv[2], error.c_str());
		return 1;
	}
	return std::fclose(out) == 0 ? 0 : 1;
}
