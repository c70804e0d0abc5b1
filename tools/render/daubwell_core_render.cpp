// daubwell-core-render: replays a call script (see call_script.h) on the pixel
// core alone, with one set of caches kept between calls as a DaubwellRaster
// keeps them, and writes the canvas as raw RGBA bytes. It needs no engine and
// no shared library, so it runs where the extension cannot be loaded here:
// built for wasm32, under Node.js. Its answers and bytes must be
// daubwell-render's.
//
//   daubwell-core-render SCRIPT OUT
//
// Exit status: 0 done; 2 bad command line, a malformed or unreadable script
// (reported as SCRIPT:LINE: problem) or an unwritable output.
#include <cstdio>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "call_script.h"
#include "raster_caches.h"
#include "span_coverage.h"

namespace {

constexpr int EXIT_BAD_INPUT = 2;

// Godot's Image limits, which the stand-in engine keeps too: a script that
// daubwell-render refuses is refused here.
constexpr daubwell::script::CanvasLimits IMAGE_LIMITS{ int64_t(1) << 24, int64_t(1) << 24, int64_t(1) << 28 };

// The blend frame's answer for a script's call: the parser makes only RGBA8
// canvases of at least one pixel, so the frame refuses a call only for a
// spans array that is not whole records, or when the caches' memory cannot
// be had, and then changes nothing.
bool blend(daubwell::RasterCaches &r_caches, std::vector<uint8_t> &r_pixels, int32_t p_width, int32_t p_height,
		const daubwell::script::BlendCall &p_call) {
	const int64_t value_count = int64_t(p_call.spans.size());
	if (value_count % daubwell::SPAN_FIELDS != 0) {
		return false;
	}
	if (!r_caches.begin_call(p_width, p_height, p_call.seed)) {
		return false; // as the frame: no memory for the maps, nothing changed
	}
	const daubwell::BrushStroke stroke{ { p_call.color[0], p_call.color[1], p_call.color[2], p_call.color[3] },
		p_call.opacity, p_call.seed, p_call.erase };
	if (value_count > 0) {
		r_caches.walk(r_pixels.data(), p_call.spans.data(), value_count, stroke);
	}
	return true;
}

} // namespace

int main(int p_argc, char **p_argv) {
	if (p_argc != 3) {
		std::fprintf(stderr, "usage: daubwell-core-render SCRIPT OUT\n");
		return EXIT_BAD_INPUT;
	}
	const std::string script_path = p_argv[1];
	const std::string output_path = p_argv[2];
	std::string text;
	const std::string script_problem = daubwell::script::read_script_file(script_path, text);
	if (!script_problem.empty()) {
		std::fprintf(stderr, "%s\n", daubwell::script::format_diagnostic(script_path, { 0, script_problem }).c_str());
		return EXIT_BAD_INPUT;
	}
	const size_t slash = script_path.rfind('/');
	const std::string directory = slash == std::string::npos ? "" : script_path.substr(0, slash == 0 ? 1 : slash);
	const daubwell::script::ParsedScript parsed = daubwell::script::parse_call_script(text, IMAGE_LIMITS, directory);
	if (parsed.error) {
		std::fprintf(stderr, "%s\n", daubwell::script::format_diagnostic(script_path, *parsed.error).c_str());
		return EXIT_BAD_INPUT;
	}

	// One raster for the whole script, as daubwell-render makes one.
	daubwell::RasterCaches caches;
	std::vector<uint8_t> pixels;
	int32_t width = 0;
	int32_t height = 0;
	int64_t call_number = 0;
	for (const daubwell::script::Step &step : parsed.steps) {
		if (const auto *canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
			width = canvas->width;
			height = canvas->height;
			pixels = daubwell::script::canvas_pixels(*canvas);
			continue;
		}
		const bool answer = blend(caches, pixels, width, height, std::get<daubwell::script::BlendCall>(step));
		std::printf("call %lld: %s\n", static_cast<long long>(++call_number), answer ? "true" : "false");
	}

	std::ofstream output(output_path, std::ios::binary | std::ios::trunc);
	output.write(reinterpret_cast<const char *>(pixels.data()), std::streamsize(pixels.size()));
	output.close();
	if (!output) {
		std::fprintf(stderr, "%s\n",
				daubwell::script::format_diagnostic(script_path, { 0, "cannot write the output " + output_path })
						.c_str());
		return EXIT_BAD_INPUT;
	}
	return 0;
}
