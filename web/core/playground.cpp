// The playground page's painting core: the pixel core and the tools library
// behind a handful of C functions for the page's JavaScript. Every pixel and
// every record comes from here; the page only passes the pointer's positions
// and the controls' values and shows the bytes.
//
// A stroke is a daubwell_tools::Stroke, painted as a Godot application paints
// it with the addon's DaubwellStroke: one call per pointer move, one seed per
// stroke. Each call first puts back, from the picture before the stroke, the
// region that the move's piece of the stroke reaches, then paints there the
// records of the whole stroke so far, which gives exactly the stroke painted
// in one call. So the call script the page exports holds each stroke as one
// call, written as hex floats that strtod reads back to the bit.
//
// The picture is a layer over the page's paper: a new canvas is transparent,
// and erasing shows the paper again. Strokes, new canvases and loaded scripts
// are edits that undo and redo take back and put again.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <daubwell_tools/stroke_footprint.h>

#include "call_script.h"
#include "raster_caches.h"
#include "span_coverage.h"

namespace {

// Godot's Image limits, as daubwell-render keeps them.
constexpr daubwell::script::CanvasLimits IMAGE_LIMITS{ int64_t(1) << 24, int64_t(1) << 24, int64_t(1) << 28 };
// Memory for the edits that undo and redo can take back and put again: the
// pixels each edit changed, before and after it, and its text. The last edit
// is always kept; older ones beyond this stay done. A new 1024 x 768 canvas
// takes 6 MB, a stroke across it 100 pixels wide 0.8 MB.
constexpr size_t UNDO_BYTES = size_t(256) << 20;

struct Brush {
	daubwell::BrushColor color{ 0.0f, 0.0f, 0.0f, 1.0f };
	double opacity = 1.0;
	double radius = 16.0;
	double aspect = 1.0;
	double angle = 0.0; // radians
	double spacing = 0.0; // 0: a path stroke; above 0, stamped dabs this share of the radius apart
	bool erase = false;
};

// A finished stroke or a new canvas (cleared or loaded): the pixels it
// changed before and after it, and its text in the script.
struct Edit {
	bool new_canvas = false;
	// A stroke: the part of the picture it changed. A new canvas: the whole
	// picture, whose size it may change.
	daubwell_tools::PixelRegion before_region;
	daubwell_tools::PixelRegion after_region;
	std::vector<uint8_t> before;
	std::vector<uint8_t> after;
	// A stroke's call, or the script a new canvas begins.
	std::string text;

	size_t bytes() const { return before.size() + after.size() + text.size(); }
};

struct Playground {
	daubwell::RasterCaches caches;
	int32_t width = 0;
	int32_t height = 0;
	std::vector<uint8_t> pixels;
	// The script up to the edits kept for undo.
	std::string script_start;
	// The edits kept, oldest first: the first `done` of them are done, the rest undone (redo puts them again).
	std::deque<Edit> edits;
	size_t done = 0;
	Brush brush;

	// The stroke in progress, and its samples (x, y, pressure) as it took them.
	std::unique_ptr<daubwell_tools::Stroke> stroke;
	Brush stroke_brush;
	int64_t stroke_seed = 0;
	std::vector<uint8_t> before_stroke;
	daubwell_tools::PixelRegion stroke_region; // what the stroke has changed so far
	std::vector<double> stroke_points;
	std::vector<double> spans;
	int32_t region[4] = { 0, 0, 0, 0 }; // x, y, width, height the last call changed
	double last_call_ms = 0.0;

	std::string error;
	std::string exported;
	std::vector<uint8_t> flattened;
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

daubwell_tools::PixelRegion bounding_region(
		const daubwell_tools::PixelRegion &p_first, const daubwell_tools::PixelRegion &p_second) {
	if (p_first.width <= 0 || p_first.height <= 0) {
		return p_second;
	}
	const int32_t x = std::min(p_first.x, p_second.x);
	const int32_t y = std::min(p_first.y, p_second.y);
	return { x, y, std::max(p_first.x + p_first.width, p_second.x + p_second.width) - x,
		std::max(p_first.y + p_first.height, p_second.y + p_second.height) - y };
}

// The bytes of p_region of a picture p_width pixels wide.
std::vector<uint8_t> region_bytes(
		const std::vector<uint8_t> &p_pixels, int32_t p_width, const daubwell_tools::PixelRegion &p_region) {
	std::vector<uint8_t> bytes;
	bytes.reserve(size_t(p_region.width) * size_t(p_region.height) * 4);
	for (int32_t row = p_region.y; row < p_region.y + p_region.height; ++row) {
		const auto start = p_pixels.begin() + (size_t(row) * size_t(p_width) + size_t(p_region.x)) * 4;
		bytes.insert(bytes.end(), start, start + size_t(p_region.width) * 4);
	}
	return bytes;
}

// Puts back the picture as it was before (or after) p_edit.
void put_edit_pixels(const Edit &p_edit, bool p_after) {
	const daubwell_tools::PixelRegion &region = p_after ? p_edit.after_region : p_edit.before_region;
	const std::vector<uint8_t> &bytes = p_after ? p_edit.after : p_edit.before;
	if (p_edit.new_canvas) {
		playground.width = region.width;
		playground.height = region.height;
		playground.pixels = bytes;
		return;
	}
	const size_t row_bytes = size_t(region.width) * 4;
	for (int32_t row = 0; row < region.height; ++row) {
		std::copy_n(bytes.begin() + size_t(row) * row_bytes, row_bytes,
				playground.pixels.begin() + (size_t(region.y + row) * size_t(playground.width) + size_t(region.x)) * 4);
	}
}

// Keeps p_edit, done, in place of the undone edits, and as many older ones as the memory allows.
void keep_edit(Edit &&p_edit) {
	playground.edits.erase(playground.edits.begin() + std::ptrdiff_t(playground.done), playground.edits.end());
	playground.edits.push_back(std::move(p_edit));
	size_t bytes = 0;
	for (const Edit &edit : playground.edits) {
		bytes += edit.bytes();
	}
	while (playground.edits.size() > 1 && bytes > UNDO_BYTES) {
		const Edit &oldest = playground.edits.front();
		if (oldest.new_canvas) {
			playground.script_start = oldest.text;
		} else {
			playground.script_start += oldest.text;
		}
		bytes -= oldest.bytes();
		playground.edits.pop_front();
	}
	playground.done = playground.edits.size();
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

// Takes the pointer's sample into the stroke and paints the region its new
// piece reaches: put back as it was before the stroke, then the whole
// stroke's records there. A sample that makes nothing new (a pen at pressure
// 0, a move within a spacing) makes no call.
bool paint_point(double p_x, double p_y, double p_pressure) {
	const double start = emscripten_get_now();
	set_region({});
	playground.spans.clear();
	if (playground.stroke->validate_point(p_x, p_y, p_pressure) != nullptr) {
		return false;
	}
	playground.stroke_points.insert(playground.stroke_points.end(), { p_x, p_y, p_pressure });
	const daubwell_tools::PixelRegion region = playground.stroke->add_point(p_x, p_y, p_pressure);
	set_region(region);
	if (region.width <= 0 || region.height <= 0) {
		return true;
	}
	playground.stroke_region = bounding_region(playground.stroke_region, region);
	restore_region(region);
	playground.stroke->append_spans_in(region, playground.spans);
	const bool painted = blend_stroke_spans();
	playground.last_call_ms = emscripten_get_now() - start;
	return painted;
}

std::string hex(double p_value) {
	char text[40];
	std::snprintf(text, sizeof(text), "%a", p_value);
	return text;
}

// The finished stroke as one call of its samples: a path stroke, or the
// stroke object's stamped dabs.
std::string stroke_call() {
	const Brush &brush = playground.stroke_brush;
	std::string call = "blend " + hex(brush.color.r) + " " + hex(brush.color.g) + " " + hex(brush.color.b) + " " +
			hex(brush.color.a) + " " + hex(brush.opacity) + " " + std::to_string(playground.stroke_seed) + " " +
			(brush.erase ? "1" : "0") + "\n";
	if (!playground.stroke_points.empty()) {
		call += brush.spacing > 0.0 ? "stamped_pen_stroke " : "scaled_stroke ";
		call += hex(brush.radius) + " " + hex(brush.radius * brush.aspect) + " " + hex(brush.angle);
		if (brush.spacing > 0.0) {
			call += " " + hex(brush.spacing);
		}
		for (const double value : playground.stroke_points) {
			call += " " + hex(value);
		}
		call += "\n";
	}
	return call + "end\n";
}

void replay(const daubwell::script::ParsedScript &p_parsed) {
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
}

// The canvas that p_parsed, the script p_text, leaves: an edit, but the first
// canvas the page makes.
void begin_canvas(const daubwell::script::ParsedScript &p_parsed, std::string p_text) {
	if (!p_text.empty() && p_text.back() != '\n') {
		p_text += '\n';
	}
	playground.stroke.reset();
	if (playground.pixels.empty()) {
		playground.script_start = std::move(p_text);
		replay(p_parsed);
		return;
	}
	Edit edit;
	edit.new_canvas = true;
	edit.before_region = { 0, 0, playground.width, playground.height };
	edit.before = playground.pixels;
	replay(p_parsed);
	edit.after_region = { 0, 0, playground.width, playground.height };
	edit.after = playground.pixels;
	edit.text = std::move(p_text);
	keep_edit(std::move(edit));
}

} // namespace

extern "C" {

// A new transparent canvas, without strokes. False for a size Godot's Image
// refuses.
EMSCRIPTEN_KEEPALIVE bool playground_new_canvas(int32_t p_width, int32_t p_height) {
	char line[40];
	std::snprintf(line, sizeof(line), "canvas %d %d\n", p_width, p_height);
	const daubwell::script::ParsedScript parsed = daubwell::script::parse_call_script(line, IMAGE_LIMITS, "");
	if (parsed.error) {
		playground.error = parsed.error->message;
		return false;
	}
	begin_canvas(parsed, line);
	return true;
}

// Replays the call script of p_size bytes at p_text, all of them as the
// native tool reads a file (a NUL byte too); the canvas it leaves is the
// page's, and the script the start of the page's export. False, with the page
// as it was, for a script the parser refuses (playground_error says why).
EMSCRIPTEN_KEEPALIVE bool playground_load_script(const char *p_text, size_t p_size) {
	const std::string_view text(p_text, p_size);
	const daubwell::script::ParsedScript parsed = daubwell::script::parse_call_script(text, IMAGE_LIMITS, "");
	if (parsed.error) {
		playground.error = daubwell::script::format_diagnostic("script", *parsed.error);
		return false;
	}
	begin_canvas(parsed, std::string(text));
	return true;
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

// The stroke's samples so far, three doubles each: x, y, pressure.
EMSCRIPTEN_KEEPALIVE const double *playground_stroke_points() {
	return playground.stroke_points.data();
}

EMSCRIPTEN_KEEPALIVE int32_t playground_stroke_point_count() {
	return int32_t(playground.stroke_points.size() / 3);
}

// Milliseconds the last stroke call took, records and pixels.
EMSCRIPTEN_KEEPALIVE double playground_last_call_ms() {
	return playground.last_call_ms;
}

// The brush of the strokes that begin from now on: colour as unit values,
// radius in pixels, aspect radius_y / radius_x, angle in degrees, spacing 0
// for a path stroke or the share of the radius between stamped dabs.
EMSCRIPTEN_KEEPALIVE void playground_set_brush(float p_red, float p_green, float p_blue, float p_alpha,
		double p_opacity, double p_radius, double p_aspect, double p_angle_degrees, double p_spacing, bool p_erase) {
	playground.brush = { { p_red, p_green, p_blue, p_alpha }, p_opacity, p_radius, p_aspect,
		p_angle_degrees * (3.141592653589793 / 180.0), p_spacing, p_erase };
}

// A stroke of the current brush begins at (p_x, p_y) with the pointer's
// pressure there (0 paints nothing there). False when the brush cannot make
// a stroke (playground_error says why) or the sample is refused.
EMSCRIPTEN_KEEPALIVE bool playground_begin_stroke(double p_x, double p_y, double p_pressure, int32_t p_seed) {
	playground.stroke.reset();
	set_region({});
	playground.spans.clear();
	const Brush &brush = playground.brush;
	const double radius_y = brush.radius * brush.aspect;
	if (const char *problem =
					daubwell_tools::validate_stroke_brush(brush.radius, radius_y, brush.angle, brush.spacing)) {
		playground.error = problem;
		return false;
	}
	playground.stroke_brush = brush;
	playground.stroke_seed = p_seed;
	playground.before_stroke = playground.pixels;
	playground.stroke_region = {};
	playground.stroke_points.clear();
	playground.stroke =
			std::make_unique<daubwell_tools::Stroke>(daubwell_tools::CanvasSize{ playground.width, playground.height },
					brush.radius, radius_y, brush.angle, brush.spacing);
	if (!paint_point(p_x, p_y, p_pressure)) {
		// No stroke to go on with, so that undo is not held up by it.
		playground.stroke.reset();
		return false;
	}
	return true;
}

// The stroke on to (p_x, p_y) with the pointer's pressure there: one call,
// for the region the move's piece of the stroke reaches, or none.
EMSCRIPTEN_KEEPALIVE bool playground_continue_stroke(double p_x, double p_y, double p_pressure) {
	set_region({});
	if (!playground.stroke) {
		return false;
	}
	return paint_point(p_x, p_y, p_pressure);
}

// Ends the stroke: an edit when it changed any pixel.
EMSCRIPTEN_KEEPALIVE void playground_end_stroke() {
	if (!playground.stroke) {
		return;
	}
	const daubwell_tools::PixelRegion &region = playground.stroke_region;
	if (region.width > 0 && region.height > 0) {
		Edit edit;
		edit.before_region = region;
		edit.after_region = region;
		edit.before = region_bytes(playground.before_stroke, playground.width, region);
		edit.after = region_bytes(playground.pixels, playground.width, region);
		edit.text = stroke_call();
		keep_edit(std::move(edit));
	}
	playground.before_stroke = {};
	playground.stroke.reset();
}

// The memory that undo and redo keep, in MiB.
EMSCRIPTEN_KEEPALIVE int32_t playground_undo_mebibytes() {
	return int32_t(UNDO_BYTES >> 20);
}

// How many edits undo and redo can take back and put again.
EMSCRIPTEN_KEEPALIVE int32_t playground_undo_steps() {
	return int32_t(playground.done);
}

EMSCRIPTEN_KEEPALIVE int32_t playground_redo_steps() {
	return int32_t(playground.edits.size() - playground.done);
}

// Takes the last edit back; false when there is none, or a stroke is in progress.
EMSCRIPTEN_KEEPALIVE bool playground_undo() {
	if (playground.stroke || playground.done == 0) {
		return false;
	}
	--playground.done;
	put_edit_pixels(playground.edits[playground.done], false);
	return true;
}

// Puts the last edit taken back again; false when there is none, or a stroke is in progress.
EMSCRIPTEN_KEEPALIVE bool playground_redo() {
	if (playground.stroke || playground.done == playground.edits.size()) {
		return false;
	}
	put_edit_pixels(playground.edits[playground.done], true);
	++playground.done;
	return true;
}

// What was painted, as a daubwell-render call script.
EMSCRIPTEN_KEEPALIVE const char *playground_script() {
	playground.exported = playground.script_start;
	for (size_t i = 0; i < playground.done; ++i) {
		const Edit &edit = playground.edits[i];
		if (edit.new_canvas) {
			playground.exported = edit.text;
		} else {
			playground.exported += edit.text;
		}
	}
	return playground.exported.c_str();
}

// The picture over opaque paper of the colour p_red, p_green, p_blue (bytes):
// each channel c of a pixel of alpha a becomes (c a + paper (255 - a)) / 255,
// rounded to the nearest byte, and alpha 255.
EMSCRIPTEN_KEEPALIVE const uint8_t *playground_flattened(int32_t p_red, int32_t p_green, int32_t p_blue) {
	const int32_t paper[3] = { p_red, p_green, p_blue };
	playground.flattened.resize(playground.pixels.size());
	for (size_t at = 0; at < playground.pixels.size(); at += 4) {
		const int32_t alpha = playground.pixels[at + 3];
		for (size_t channel = 0; channel < 3; ++channel) {
			const int32_t over = playground.pixels[at + channel] * alpha + paper[channel] * (255 - alpha);
			playground.flattened[at + channel] = uint8_t((over + 127) / 255);
		}
		playground.flattened[at + 3] = 255;
	}
	return playground.flattened.data();
}

} // extern "C"
