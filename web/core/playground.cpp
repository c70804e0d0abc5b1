// The playground page's painting core: the pixel core and the tools library
// behind a handful of C functions for the page's JavaScript. Every pixel and
// every record comes from here; the page only passes the pointer's positions
// and the controls' values and shows the bytes.
//
// A stroke is painted as a Godot application paints it: one call per pointer
// move, one seed per stroke. Each call first puts back, from the picture
// before the stroke, the region the move's new dabs reach, then paints there
// every dab of the stroke so far, which gives exactly the stroke painted in
// one call. So the call script the page exports holds each stroke as one
// call of its dabs, written as hex floats that strtod reads back to the bit.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <string>
#include <variant>
#include <vector>

#include <daubwell_tools/footprint_spans.h>
#include <daubwell_tools/stroke_dabs.h>

#include "call_script.h"
#include "raster_caches.h"
#include "span_coverage.h"

namespace {

// Godot's Image limits, as daubwell-render keeps them.
constexpr daubwell::script::CanvasLimits IMAGE_LIMITS{ int64_t(1) << 24, int64_t(1) << 24, int64_t(1) << 28 };
// Memory for the pictures from before the strokes that undo can take back
// (at least the last stroke's); older strokes stay painted: some 80 strokes of
// a 1024 x 768 canvas, 4 of a 4096 x 4096 one.
constexpr size_t UNDO_BYTES = size_t(256) << 20;

struct Brush {
	daubwell::BrushColor color{ 0.0f, 0.0f, 0.0f, 1.0f };
	double opacity = 1.0;
	double radius = 16.0;
	double aspect = 1.0;
	double angle = 0.0; // radians
	double spacing = 4.0;
	bool erase = false;
};

// A finished stroke: its call in the script and the picture it painted over.
struct DoneStroke {
	std::string call;
	std::vector<uint8_t> before;
};

struct Playground {
	daubwell::RasterCaches caches;
	int32_t width = 0;
	int32_t height = 0;
	std::vector<uint8_t> pixels;
	// The script up to the strokes kept for undo: the canvas line or a loaded script.
	std::string script_start;
	std::deque<DoneStroke> strokes;
	Brush brush;

	// The stroke in progress.
	bool stroking = false;
	Brush stroke_brush;
	int64_t stroke_seed = 0;
	std::vector<uint8_t> before_stroke;
	std::vector<daubwell_tools::Dab> stroke_dabs;
	std::vector<double> spans;
	int32_t region[4] = { 0, 0, 0, 0 }; // x, y, width, height the last call changed
	double last_call_ms = 0.0;

	std::string error;
	std::string exported;
};

Playground playground;

void set_region(const daubwell_tools::PixelRegion &p_region) {
	playground.region[0] = p_region.x;
	playground.region[1] = p_region.y;
	playground.region[2] = p_region.width;
	playground.region[3] = p_region.height;
}

void restore_region(const daubwell_tools::PixelRegion &p_region) {
	const size_t row_bytes = size_t(p_region.width) * 4;
	for (int32_t row = p_region.y; row < p_region.y + p_region.height; ++row) {
		const size_t offset = (size_t(row) * playground.width + p_region.x) * 4;
		std::copy_n(playground.before_stroke.begin() + offset, row_bytes, playground.pixels.begin() + offset);
	}
}

// One blend_spans call of the stroke in progress on its records.
bool blend_stroke_spans() {
	if (!playground.caches.begin_call(playground.width, playground.height, playground.stroke_seed)) {
		return false;
	}
	const Brush &brush = playground.stroke_brush;
	const daubwell::BrushStroke stroke{ brush.color, brush.opacity, playground.stroke_seed, brush.erase };
	if (!playground.spans.empty()) {
		playground.caches.walk(
				playground.pixels.data(), playground.spans.data(), int64_t(playground.spans.size()), stroke);
	}
	return true;
}

// Paints the stroke's dabs from p_first_new on: the region they reach put
// back as it was before the stroke, then every dab of the stroke there.
bool paint_new_dabs(size_t p_first_new) {
	const double start = emscripten_get_now();
	const std::vector<daubwell_tools::Dab> new_dabs(
			playground.stroke_dabs.begin() + std::ptrdiff_t(p_first_new), playground.stroke_dabs.end());
	const daubwell_tools::PixelRegion region =
			daubwell_tools::footprint_region(new_dabs, { playground.width, playground.height });
	set_region(region);
	if (region.width <= 0 || region.height <= 0) {
		return true; // no new dab, or none on the canvas
	}
	restore_region(region);
	playground.spans.clear();
	if (!daubwell_tools::append_footprint_spans_in(playground.stroke_dabs, region, playground.spans)) {
		return false;
	}
	const bool painted = blend_stroke_spans();
	playground.last_call_ms = emscripten_get_now() - start;
	return painted;
}

std::string hex(double p_value) {
	char text[40];
	std::snprintf(text, sizeof(text), "%a", p_value);
	return text;
}

// The finished stroke as one call: its dabs are one footprint.
std::string stroke_call() {
	const Brush &brush = playground.stroke_brush;
	std::string call = "blend " + hex(brush.color.r) + " " + hex(brush.color.g) + " " + hex(brush.color.b) + " " +
			hex(brush.color.a) + " " + hex(brush.opacity) + " " + std::to_string(playground.stroke_seed) + " " +
			(brush.erase ? "1" : "0") + "\n";
	for (const daubwell_tools::Dab &dab : playground.stroke_dabs) {
		call += "dab " + hex(dab.center_x) + " " + hex(dab.center_y) + " " + hex(dab.radius_x) + " " +
				hex(dab.radius_y) + " " + hex(dab.angle) + "\n";
	}
	return call + "end\n";
}

bool replay(const daubwell::script::ParsedScript &p_parsed) {
	for (const daubwell::script::Step &step : p_parsed.steps) {
		if (const auto *canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
			playground.width = canvas->width;
			playground.height = canvas->height;
			playground.pixels = daubwell::script::canvas_pixels(*canvas);
			continue;
		}
		const auto &call = std::get<daubwell::script::BlendCall>(step);
		// The blend frame refuses a spans array that is not whole records and changes nothing.
		if (call.spans.size() % daubwell::SPAN_FIELDS != 0 ||
				!playground.caches.begin_call(playground.width, playground.height, call.seed)) {
			continue;
		}
		const daubwell::BrushStroke stroke{ { call.color[0], call.color[1], call.color[2], call.color[3] },
			call.opacity, call.seed, call.erase };
		if (!call.spans.empty()) {
			playground.caches.walk(playground.pixels.data(), call.spans.data(), int64_t(call.spans.size()), stroke);
		}
	}
	return true;
}

} // namespace

extern "C" {

// A new canvas of one colour (bytes), without strokes. False for a size
// Godot's Image refuses.
EMSCRIPTEN_KEEPALIVE bool playground_new_canvas(
		int32_t p_width, int32_t p_height, int32_t p_red, int32_t p_green, int32_t p_blue, int32_t p_alpha) {
	char line[80];
	std::snprintf(line, sizeof(line), "canvas %d %d %d %d %d %d\n", p_width, p_height, p_red, p_green, p_blue, p_alpha);
	const daubwell::script::ParsedScript parsed = daubwell::script::parse_call_script(line, IMAGE_LIMITS, "");
	if (parsed.error) {
		playground.error = parsed.error->message;
		return false;
	}
	playground.stroking = false;
	playground.strokes.clear();
	playground.script_start = line;
	return replay(parsed);
}

// Replays a call script; the canvas it leaves is the page's, and the script
// the start of the page's export. False, with the page as it was, for a
// script the parser refuses (playground_error says why).
EMSCRIPTEN_KEEPALIVE bool playground_load_script(const char *p_text) {
	const daubwell::script::ParsedScript parsed = daubwell::script::parse_call_script(p_text, IMAGE_LIMITS, "");
	if (parsed.error) {
		playground.error = daubwell::script::format_diagnostic("script", *parsed.error);
		return false;
	}
	playground.stroking = false;
	playground.strokes.clear();
	playground.script_start = p_text;
	if (!playground.script_start.empty() && playground.script_start.back() != '\n') {
		playground.script_start += '\n';
	}
	return replay(parsed);
}

EMSCRIPTEN_KEEPALIVE const char *playground_error() {
	return playground.error.c_str();
}

EMSCRIPTEN_KEEPALIVE uint8_t *playground_pixels() {
	return playground.pixels.data();
}

EMSCRIPTEN_KEEPALIVE int32_t playground_width() {
	return playground.width;
}

EMSCRIPTEN_KEEPALIVE int32_t playground_height() {
	return playground.height;
}

// The region the last call changed: x, y, width, height.
EMSCRIPTEN_KEEPALIVE const int32_t *playground_region() {
	return playground.region;
}

// The records of the last stroke call, and how many doubles they are.
EMSCRIPTEN_KEEPALIVE const double *playground_spans() {
	return playground.spans.data();
}

EMSCRIPTEN_KEEPALIVE int32_t playground_span_values() {
	return int32_t(playground.spans.size());
}

static_assert(sizeof(daubwell_tools::Dab) == 5 * sizeof(double), "a dab is five doubles one after another");

// The stroke's dabs so far, five doubles each: centre x, centre y, radius x, radius y, angle.
EMSCRIPTEN_KEEPALIVE const double *playground_stroke_dabs() {
	return &playground.stroke_dabs.data()->center_x;
}

EMSCRIPTEN_KEEPALIVE int32_t playground_stroke_dab_count() {
	return int32_t(playground.stroke_dabs.size());
}

// Milliseconds the last stroke call took, records and pixels.
EMSCRIPTEN_KEEPALIVE double playground_last_call_ms() {
	return playground.last_call_ms;
}

// The brush of the strokes that begin from now on: colour as unit values,
// radius in pixels, aspect radius_y / radius_x, angle in degrees, spacing in
// pixels.
EMSCRIPTEN_KEEPALIVE void playground_set_brush(float p_red, float p_green, float p_blue, float p_alpha,
		double p_opacity, double p_radius, double p_aspect, double p_angle_degrees, double p_spacing, bool p_erase) {
	playground.brush = { { p_red, p_green, p_blue, p_alpha }, p_opacity, p_radius, p_aspect,
		p_angle_degrees * (3.141592653589793 / 180.0), p_spacing, p_erase };
}

// The first dab of a stroke at (p_x, p_y), its radii scaled by p_scale (a
// pen's pressure). False when the brush makes no valid dab there.
EMSCRIPTEN_KEEPALIVE bool playground_begin_stroke(double p_x, double p_y, double p_scale, int32_t p_seed) {
	playground.stroking = false;
	playground.stroke_brush = playground.brush;
	playground.stroke_seed = p_seed;
	playground.before_stroke = playground.pixels;
	playground.stroke_dabs.clear();
	const Brush &brush = playground.stroke_brush;
	daubwell_tools::ScaledStroke stroke;
	stroke.shape = { 0.0, 0.0, brush.radius, brush.radius * brush.aspect, brush.angle };
	stroke.polyline = { { p_x, p_y } };
	stroke.radius_scales = { p_scale };
	stroke.spacing = brush.spacing;
	if (!daubwell_tools::append_stroke_dabs(stroke, playground.stroke_dabs)) {
		set_region({});
		return false;
	}
	playground.stroking = true;
	return paint_new_dabs(0);
}

// The stroke on from its last dab to (p_x, p_y), where the radii are scaled
// by p_scale: one call, for the dabs a spacing apart that the move adds.
EMSCRIPTEN_KEEPALIVE bool playground_continue_stroke(double p_x, double p_y, double p_scale) {
	set_region({});
	if (!playground.stroking) {
		return false;
	}
	const Brush &brush = playground.stroke_brush;
	const daubwell_tools::Dab last = playground.stroke_dabs.back();
	daubwell_tools::ScaledStroke stroke;
	stroke.shape = { 0.0, 0.0, brush.radius, brush.radius * brush.aspect, brush.angle };
	stroke.polyline = { { last.center_x, last.center_y }, { p_x, p_y } };
	stroke.radius_scales = { last.radius_x / brush.radius, p_scale };
	stroke.spacing = brush.spacing;
	stroke.first_along = brush.spacing;
	const size_t first_new = playground.stroke_dabs.size();
	if (!daubwell_tools::append_stroke_dabs(stroke, playground.stroke_dabs)) {
		return false;
	}
	return paint_new_dabs(first_new);
}

EMSCRIPTEN_KEEPALIVE void playground_end_stroke() {
	if (!playground.stroking) {
		return;
	}
	playground.stroking = false;
	playground.strokes.push_back({ stroke_call(), std::move(playground.before_stroke) });
	while (playground.strokes.size() > 1 && playground.strokes.size() * playground.pixels.size() > UNDO_BYTES) {
		playground.script_start += playground.strokes.front().call;
		playground.strokes.pop_front();
	}
}

// Takes the last stroke back; false when there is none left to take.
EMSCRIPTEN_KEEPALIVE bool playground_undo() {
	if (playground.stroking || playground.strokes.empty()) {
		return false;
	}
	playground.pixels = std::move(playground.strokes.back().before);
	playground.strokes.pop_back();
	return true;
}

// What was painted as a daubwell-render call script.
EMSCRIPTEN_KEEPALIVE const char *playground_script() {
	playground.exported = playground.script_start;
	for (const DoneStroke &stroke : playground.strokes) {
		playground.exported += stroke.call;
	}
	return playground.exported.c_str();
}

} // extern "C"
