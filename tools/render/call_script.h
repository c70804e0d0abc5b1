// Call scripts for daubwell-render: a text form of a sequence of canvases and
// blend_spans calls. Parsing is engine-free so that tests can replay the very
// same calls on the pixel core and compare.
//
// One command a line, blanks between fields, '#' comments to the end of line:
//   canvas W H [R G B A]
//   blend R G B A OPACITY SEED ERASE
//   span ROW X_FIRST X_LAST QUAD_A QUAD_B QUAD_C CENTER_X
//   values V...
//   end
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace daubwell::script {

// The host's image limits; the parser refuses canvases beyond them so that a
// script never fails halfway through its replay.
struct CanvasLimits {
	int64_t max_width;
	int64_t max_height;
	int64_t max_pixels;
};

// Replaces the current canvas with an RGBA8 image of one colour.
struct NewCanvas {
	int32_t width = 0;
	int32_t height = 0;
	std::array<uint8_t, 4> fill{ 255, 255, 255, 0 };
};

// One blend_spans call on the current canvas, with the arguments as the
// library receives them.
struct BlendCall {
	std::array<float, 4> color{};
	double opacity = 0.0;
	int64_t seed = 0;
	bool erase = false;
	std::vector<double> spans;
	int64_t line = 0; // of the blend command, for reports
};

using Step = std::variant<NewCanvas, BlendCall>;

// Line 0 stands for the script as a whole (it could not be read, say).
struct Diagnostic {
	int64_t line = 0;
	std::string message;
};

struct ParsedScript {
	std::vector<Step> steps;		 // in script order; a BlendCall always follows a NewCanvas
	std::optional<Diagnostic> error; // steps are meaningless when set
};

ParsedScript parse_call_script(std::string_view p_text, const CanvasLimits &p_limits);

// "SCRIPT:LINE: message", the form every script problem is reported in.
std::string format_diagnostic(std::string_view p_script_name, const Diagnostic &p_diagnostic);

} // namespace daubwell::script
