// Writes a scripted pointer path for the demo's canvas (pen strokes with pressure across tile corners, touching down
// at pressure 0 and pressing harder where they stand, a click, a mouse stroke of stamped dabs off the canvas, eraser
// strokes over its top left corner and across the paint) and the calls the C++ tools library makes for it, painting
// as the demo does: the demo, run in the engine on the same path, must make the same calls to the bit. Doubles are
// written as the hex of their little-endian bytes; the path's coordinates and pressures are floats, as the engine's
// pointer events hold them. Given a second file, it also paints the calls on the pixel core, tile by tile as the demo
// does (restoring each move's region from the tile before the stroke), and writes the canvas there as a PNG: the
// picture the demo paints for the path.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <daubwell_tools/core_canvas.h>
#include <daubwell_tools/png_io.h>
#include <daubwell_tools/stroke_footprint.h>
#include <daubwell_tools/tile_footprints.h>

#include "doubles_hex.h"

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
// What Godot reports for a mouse moved with its left button held.
constexpr float MOUSE_PRESSURE = 1.0f;

// The demo's strokes, event by event, writing each event and the calls it makes.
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

	// p_spacing 0: path strokes; above 0, stamped dabs that share of the radius apart.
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
		stroke = std::make_unique<Stroke>(CanvasSize{ CANVAS_WIDTH, CANVAS_HEIGHT }, radius, radius, 0.0, spacing);
		start = { p_x, p_y };
		moved = false;
	}

	// The press joins the stroke at the first move, with the move's pressure.
	void move(float p_x, float p_y, float p_pressure) {
		std::fprintf(out, "move %s\n", doubles_hex({ p_x, p_y, p_pressure }).c_str());
		if (!stroke) {
			return;
		}
		PixelRegion region;
		if (!moved) {
			moved = true;
			region = stroke->add_point(start.x, start.y, p_pressure);
		}
		paint(region_union(region, stroke->add_point(p_x, p_y, p_pressure)));
	}

	// A click without a move paints a dot at full size.
	void release() {
		std::fprintf(out, "release\n");
		if (stroke && !moved) {
			paint(stroke->add_point(start.x, start.y, 1.0));
		}
		stroke.reset();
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

private:
	// For every tile the region reaches, top to bottom and left to right: the stroke's records of the region's part
	// in the tile, moved into the tile's pixels, as the demo moves them.
	void paint(const PixelRegion &p_region) {
		if (p_region.width < 1 || p_region.height < 1) {
			return;
		}
		for (int32_t row = p_region.y / TILE_SIZE; row <= (p_region.y + p_region.height - 1) / TILE_SIZE; ++row) {
			for (int32_t column = p_region.x / TILE_SIZE; column <= (p_region.x + p_region.width - 1) / TILE_SIZE;
					++column) {
				const int32_t x = std::max(p_region.x, column * TILE_SIZE);
				const int32_t y = std::max(p_region.y, row * TILE_SIZE);
				const int32_t x_end = std::min(p_region.x + p_region.width, (column + 1) * TILE_SIZE);
				const int32_t y_end = std::min(p_region.y + p_region.height, (row + 1) * TILE_SIZE);
				std::vector<double> spans;
				stroke->append_spans_in({ x, y, x_end - x, y_end - y }, spans);
				if (spans.empty()) {
					continue;
				}
				const double tile_x = column * TILE_SIZE;
				const double tile_y = row * TILE_SIZE;
				for (size_t i = 0; i < spans.size(); i += SPAN_FIELDS) {
					spans[i] -= tile_y;
					spans[i + 1] -= tile_x;
					spans[i + 2] -= tile_x;
					spans[i + 6] -= tile_x;
				}
				const int64_t seed = tile_seed(stroke_seed, column, row);
				std::fprintf(out, "call %d %d %lld %d %s\n", column, row, static_cast<long long>(seed), int(erase),
						doubles_hex(spans).c_str());
				paint_tile(column, row, { x - column * TILE_SIZE, y - row * TILE_SIZE, x_end - x, y_end - y }, spans,
						seed);
			}
		}
	}

	// What the demo's call does to its tile: the region's part back from before the stroke, then the records.
	void paint_tile(int32_t p_column, int32_t p_row, const PixelRegion &p_part, const std::vector<double> &p_spans,
			int64_t p_seed) {
		const int32_t index = p_row * TILE_COLUMNS + p_column;
		CoreCanvas &tile = tiles[size_t(index)];
		const std::vector<uint8_t> &before = before_stroke.try_emplace(index, tile.pixels).first->second;
		for (int32_t row = p_part.y; row < p_part.y + p_part.height; ++row) {
			const size_t first = (size_t(row) * TILE_SIZE + p_part.x) * 4;
			std::copy_n(before.begin() + first, size_t(p_part.width) * 4, tile.pixels.begin() + first);
		}
		// A raster's jitter map holds one seed's noise.
		std::fill(tile.jitter_map.begin(), tile.jitter_map.end(), -1.0f);
		tile.visit_generation++;
		const daubwell::BrushStroke brush{ DEMO_COLOR, DEMO_OPACITY, p_seed, erase };
		daubwell::walk_span_records(tile.view(), p_spans.data(), int64_t(p_spans.size()), brush);
	}

	FILE *out;
	double radius = 14.0;
	double spacing = 0.0;
	bool erase = false;
	int64_t stroke_seed = 0;
	std::unique_ptr<Stroke> stroke; // the stroke in progress, on canvas pixels
	Point start;
	bool moved = false;
	std::vector<CoreCanvas> tiles;
	std::map<int32_t, std::vector<uint8_t>> before_stroke; // by tile, the tiles the stroke painted
};

// Moves from (p_x, p_y) by random steps of up to p_step pixels, some shorter than a spacing. A pen touches down at
// pressure 0 and now and then presses harder where it stands; a mouse reports MOUSE_PRESSURE.
void wander(DemoCanvas &r_canvas, std::mt19937 &r_random, float p_x, float p_y, float p_dx, float p_dy, int p_moves,
		bool p_pen) {
	std::uniform_real_distribution<float> jiggle(-0.6f, 1.4f);
	std::uniform_real_distribution<float> pressure(0.05f, 1.0f);
	r_canvas.press(p_x, p_y);
	if (p_pen) {
		r_canvas.move(p_x, p_y, 0.0f);
	}
	for (int i = 0; i < p_moves; ++i) {
		p_x += p_dx * jiggle(r_random);
		p_y += p_dy * jiggle(r_random);
		const float at = p_pen ? pressure(r_random) : MOUSE_PRESSURE;
		r_canvas.move(p_x, p_y, at);
		if (p_pen && i % 7 == 3) {
			r_canvas.move(p_x, p_y, std::min(at + 0.25f, 1.0f));
		}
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
	// A pen's path stroke across the corner of four tiles, then a mouse's stamped dabs on past the right edge.
	wander(canvas, random, 200.25f, 230.5f, 9.0f, 6.0f, 24, true);
	canvas.brush(30.5, 0.5, false);
	wander(canvas, random, 1960.0f, 700.75f, 11.0f, 1.5f, 20, false);
	// A click, a dot at full size.
	canvas.press(768.0f, 512.0f);
	canvas.release();
	// Moves before a press paint nothing; an eraser over the top left corner, and one across the pen's stroke.
	canvas.move(5.0f, 5.0f, 0.5f);
	canvas.brush(40.0, 0.0, true);
	wander(canvas, random, 30.0f, -20.0f, -3.0f, 5.0f, 12, true);
	canvas.brush(9.0, 0.25, true);
	wander(canvas, random, 215.0f, 190.0f, 2.5f, 14.0f, 12, false);
	std::string error;
	if (p_argc == 3 && !write_png_file(p_argv[2], canvas.picture(), error)) {
		std::fprintf(stderr, "%s: %s\n", p_argv[2], error.c_str());
		return 1;
	}
	return std::fclose(out) == 0 ? 0 : 1;
}
