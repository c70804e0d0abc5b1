// Call scripts for daubwell-render: a text form of a sequence of canvases and
// blend_spans calls. Parsing is engine-free so that tests can replay the very
// same calls on the pixel core and compare.
//
// One command a line, blanks between fields, '#' comments to the end of line:
//   canvas W H [R G B A]
//   load PATH
//   blend R G B A OPACITY SEED ERASE
//   span ROW X_FIRST X_LAST QUAD_A QUAD_B QUAD_C CENTER_X
//   values V...
//   dab CX CY RX RY ANGLE
//   stroke RX RY ANGLE X1 Y1 [X Y ...]
//   scaled_stroke RX RY ANGLE X1 Y1 S1 [X Y S ...]
//   stamped_stroke RX RY ANGLE SPACING X1 Y1 X2 Y2 [X Y ...]
//   stamped_scaled_stroke RX RY ANGLE SPACING X1 Y1 S1 X2 Y2 S2 [X Y S ...]
//   stamped_pen_stroke RX RY ANGLE SHARE X1 Y1 S1 [X Y S ...]
//   end
// stroke and scaled_stroke are path strokes, painted by the distance to the
// polyline in the brush's metric, S the pressure that scales the radii at a
// point (0 or more); the stamped strokes are dabs SPACING pixels apart along
// it, S above 0. Dabs and strokes become span records here, clipped to the
// current canvas, and a loaded PNG becomes the canvas here, so that a replay
// cannot fail on either. The dabs and strokes of a call between its span and
// values commands are one footprint: records that do not overlap, each pixel
// to its nearest element.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <daubwell_tools/dab_spans.h>
#include <daubwell_tools/stroke_dabs.h>
#include <daubwell_tools/stroke_footprint.h>
#include <daubwell_tools/tile_footprints.h>

namespace daubwell::script {

// The host's image limits; the parser refuses canvases beyond them so that a
// script never fails halfway through its replay.
struct CanvasLimits {
	int64_t max_width;
	int64_t max_height;
	int64_t max_pixels;
};

// What a script may make the tools hold. The parsed script is held whole until its replay ends, so each limit
// counts over the whole script; each is checked before the work that would pass it, so that a script beyond one is
// refused at its line having cost little more than the script before it.
struct ScriptLimits {
	// blend_spans calls.
	int64_t max_calls = int64_t(1) << 20;
	// Dabs (a stamped stroke's counted from its length before they are made), path strokes' points and pieces.
	int64_t max_elements = int64_t(1) << 22;
	// Squares of FOOTPRINT_TILE x FOOTPRINT_TILE pixels of the canvas that each dab and each new piece of a path
	// stroke reaches: what a footprint indexes, and the measure of the work of making its records.
	int64_t max_squares = int64_t(1) << 24;
	// Span records the calls hold: raw values by sevens, a footprint's once made.
	int64_t max_span_records = int64_t(1) << 24;
	// Pixels of the loaded pictures held as canvases; a canvas replaced before any call is dropped.
	int64_t max_picture_pixels = int64_t(1) << 28;
};

// A script file longer than this is refused, read no further (a device or a pipe without end).
constexpr size_t MAX_SCRIPT_BYTES = size_t(1) << 28;
// A line of more fields than this is refused: a stroke of half a million points, or a million values.
constexpr size_t MAX_LINE_FIELDS = size_t(1) << 20;

// Reads a whole script file into r_text, or answers why it cannot be had.
std::string read_script_file(const std::string &p_path, std::string &r_text);

// Replaces the current canvas with an RGBA8 image: of one colour, or the
// pixels of a loaded PNG.
struct NewCanvas {
	int32_t width = 0;
	int32_t height = 0;
	std::array<uint8_t, 4> fill{ 255, 255, 255, 0 };
	std::vector<uint8_t> pixels; // width x height x 4 bytes when loaded; empty: every pixel is fill
	int64_t line = 0; // of the canvas or load command, for reports
};

// The canvas's RGBA8 bytes, rows top to bottom.
std::vector<uint8_t> canvas_pixels(const NewCanvas &p_canvas);

// A path stroke of a footprint: its brush and its samples, each with the pressure that scales the radii there.
struct PathStroke {
	double radius_x = 1.0;
	double radius_y = 1.0;
	double angle = 0.0;
	double spacing = 0.0; // 0: a path stroke; above 0, stamped dabs this share of the current radius apart
	std::vector<daubwell_tools::Point> points;
	std::vector<double> pressures; // one per point
};

// The elements of one footprint in script order: dabs (a stamped stroke's too) and path strokes.
struct CallFootprint {
	std::vector<std::variant<daubwell_tools::Dab, PathStroke>> elements;
	bool has_path_strokes = false;
};

// Adds p_footprint's elements to r_footprint in order, as the parser added them: r_footprint then gives the records
// the call holds for it.
void build_footprint(const CallFootprint &p_footprint, daubwell_tools::Footprint &r_footprint);

// The footprint's calls per tile of side p_tile_size on p_canvas, as a tiled canvas paints them: a footprint of
// dabs from its dabs shifted by each tile's origin, one with path strokes from its records on the canvas cut per
// tile and shifted (daubwell_tools/tile_footprints.h).
void append_footprint_tile_calls(const CallFootprint &p_footprint, const daubwell_tools::CanvasSize &p_canvas,
		int32_t p_tile_size, std::vector<daubwell_tools::TileCall> &r_calls);

// One blend_spans call on the current canvas, with the arguments as the
// library receives them.
struct BlendCall {
	std::array<float, 4> color{};
	double opacity = 0.0;
	int64_t seed = 0;
	bool erase = false;
	std::vector<double> spans;
	// Each footprint the call's dab and stroke commands made, in order. Without span or values records the call's
	// spans are these footprints' records one after another, which a tiled canvas makes again per tile.
	std::vector<CallFootprint> footprints;
	bool has_raw_records = false;
	int64_t line = 0; // of the blend command, for reports
};

using Step = std::variant<NewCanvas, BlendCall>;

// Line 0 stands for the script as a whole (it could not be read, say).
struct Diagnostic {
	int64_t line = 0;
	std::string message;
};

struct ParsedScript {
	std::vector<Step> steps; // in script order; a BlendCall always follows a NewCanvas
	std::optional<Diagnostic> error; // steps are meaningless when set
};

// A relative load path is taken from p_script_directory (empty: the current
// folder), so that a script finds its pictures wherever it is run from.
ParsedScript parse_call_script(std::string_view p_text, const CanvasLimits &p_limits,
		const std::string &p_script_directory, const ScriptLimits &p_script_limits = {});

// "SCRIPT:LINE: message", the form every script problem is reported in.
std::string format_diagnostic(std::string_view p_script_name, const Diagnostic &p_diagnostic);

} // namespace daubwell::script
