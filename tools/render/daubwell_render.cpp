// daubwell-render: a headless host. It loads the built library through the
// stand-in engine as an application would, creates one DaubwellRaster and
// replays a call script (see call_script.h), then writes the canvas as PNG or
// raw RGBA bytes, as it is or over an opaque paper.
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <daubwell_tools/dab_spans.h>
#include <daubwell_tools/png_io.h>
#include <daubwell_tools/tile_footprints.h>
#include <standin_engine/engine.hpp>

#include "call_script.h"

namespace {

// Bad command line, unreadable or malformed script, unwritable output.
constexpr int EXIT_BAD_INPUT = 2;
// The library did not load or the engine did not make a call.
constexpr int EXIT_HOST_FAILURE = 1;

constexpr int32_t IMAGE_FORMAT_RGBA8 = 5;
// Tiles beyond this are a canvas of one tile: any canvas the engine makes fits.
constexpr long MAX_TILE_SIZE = 1 << 24;
// Each tile is an image and a raster of its own, some kilobytes besides its pixels: the largest canvas in the
// demo's tiles of 64 pixels, and no more.
constexpr int64_t MAX_TILES = int64_t(1) << 16;

const char USAGE[] = "usage: daubwell-render SCRIPT -o OUT [--ptrcall] [--library PATH] [--tile SIZE]\n"
					 "                       [--paper R,G,B]\n"
					 "\n"
					 "Replays the blend_spans calls of SCRIPT on one DaubwellRaster and writes the\n"
					 "canvas to OUT: a PNG when OUT ends in .png, raw RGBA bytes (width x height x 4,\n"
					 "no header) when it ends in .rgba or .raw or has no extension; other extensions\n"
					 "are refused. Prints each call's answer, then a summary line on stderr: calls,\n"
					 "span records, pixels, time inside blend_spans.\n"
					 "\n"
					 "  -o OUT          the output: a file (or a symbolic link's target) is replaced\n"
					 "                  only once everything succeeded; a pipe or device is written to\n"
					 "  --ptrcall       call through the pointer path (default: the Variant path)\n"
					 "  --library PATH  the extension to load (default: the one built with this tool)\n"
					 "  --tile SIZE     paint the canvas as a grid of SIZE x SIZE tiles, each its own\n"
					 "                  image and DaubwellRaster: each call's dabs and strokes split\n"
					 "                  per tile, a call per tile they reach with a seed for the\n"
					 "                  tile, as the demo paints (span and values records are\n"
					 "                  refused; at most 65536 tiles)\n"
					 "  --paper R,G,B   write the canvas over an opaque paper of these bytes (0 to\n"
					 "                  255): erased and unpainted pixels show the paper\n"
					 "\n"
					 "Exit status: 0 done; 2 bad command line, or a script that is malformed,\n"
					 "unreadable or beyond the tool's limits, or an unwritable output (reported as\n"
					 "SCRIPT:LINE: problem, line 0 for the file as a whole); 1 the library or the\n"
					 "engine failed.\n";

// What the output's name asks for.
enum class OutputFormat { PNG, RAW_RGBA };

struct Options {
	std::string script_path;
	std::string output_path;
	OutputFormat output_format = OutputFormat::RAW_RGBA;
	std::string library_path; // empty: the default
	bool use_ptrcall = false;
	int32_t tile_size = 0; // 0: one image
	std::optional<std::array<uint8_t, 3>> paper; // none: the canvas as it is, with its alpha
	bool show_help = false;
};

// The paper's bytes from "R,G,B", each a whole number from 0 to 255.
std::optional<std::array<uint8_t, 3>> parse_paper(const std::string &p_text) {
	std::array<uint8_t, 3> paper{};
	const char *at = p_text.c_str();
	for (size_t channel = 0; channel < paper.size(); ++channel) {
		if (!std::isdigit((unsigned char)*at)) {
			return std::nullopt;
		}
		char *end = nullptr;
		const long value = std::strtol(at, &end, 10);
		if (value > 255 || *end != (channel + 1 < paper.size() ? ',' : '\0')) {
			return std::nullopt;
		}
		paper[channel] = uint8_t(value);
		at = end + 1;
	}
	return paper;
}

// The extension of the file name ending p_path, in lower case: empty when the name has none (a leading dot
// starts a name, not an extension).
std::string file_extension(const std::string &p_path) {
	const size_t name = p_path.find_last_of("/\\") + 1;
	const size_t dot = p_path.rfind('.');
	if (dot == std::string::npos || dot <= name) {
		return {};
	}
	std::string extension = p_path.substr(dot + 1);
	for (char &c : extension) {
		c = char(std::tolower(static_cast<unsigned char>(c)));
	}
	return extension;
}

// The format the output's name asks for; nothing for a name that promises another format.
std::optional<OutputFormat> output_format_of(const std::string &p_path) {
	const std::string extension = file_extension(p_path);
	if (extension == "png") {
		return OutputFormat::PNG;
	}
	if (extension.empty() || extension == "rgba" || extension == "raw") {
		return OutputFormat::RAW_RGBA;
	}
	return std::nullopt;
}

// Fills r_options, or answers what is wrong with the command line.
std::string parse_command_line(int p_argc, char **p_argv, Options &r_options) {
	bool options_ended = false;
	for (int i = 1; i < p_argc; ++i) {
		const std::string argument = p_argv[i];
		const bool takes_value =
				argument == "-o" || argument == "--library" || argument == "--tile" || argument == "--paper";
		if (!options_ended && takes_value) {
			if (i + 1 == p_argc) {
				return argument + " needs a value";
			}
			const std::string value = p_argv[++i];
			if (argument == "--tile") {
				char *end = nullptr;
				const long size = std::strtol(value.c_str(), &end, 10);
				if (value.empty() || *end != '\0' || size < 1 || size > MAX_TILE_SIZE) {
					return "--tile needs a whole number of pixels from 1 to " + std::to_string(MAX_TILE_SIZE);
				}
				r_options.tile_size = int32_t(size);
			} else if (argument == "--paper") {
				r_options.paper = parse_paper(value);
				if (!r_options.paper) {
					return "--paper needs three bytes R,G,B, each from 0 to 255, not " + value;
				}
			} else {
				(argument == "-o" ? r_options.output_path : r_options.library_path) = value;
			}
		} else if (!options_ended && (argument == "--help" || argument == "-h")) {
			r_options.show_help = true;
			return {};
		} else if (!options_ended && argument == "--ptrcall") {
			r_options.use_ptrcall = true;
		} else if (!options_ended && argument == "--") {
			options_ended = true;
		} else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
			return "unknown option " + argument;
		} else if (r_options.script_path.empty()) {
			r_options.script_path = argument;
		} else {
			return "more than one script given";
		}
	}
	if (r_options.script_path.empty()) {
		return "no script given";
	}
	if (r_options.output_path.empty()) {
		return "no output given (-o OUT)";
	}
	const std::optional<OutputFormat> format = output_format_of(r_options.output_path);
	if (!format) {
		return "the output " + r_options.output_path + " ends in ." + file_extension(r_options.output_path) +
				": only .png (a PNG) and .rgba, .raw or no extension (raw RGBA bytes) are written";
	}
	r_options.output_format = *format;
	return {};
}

std::string directory_of_executable() {
	std::vector<char> path(4096);
#if defined(_WIN32)
	const auto length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
	const char *separators = "/\\";
#else
	const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
	const char *separators = "/";
#endif
	if (length <= 0 || size_t(length) >= path.size()) {
		return {};
	}
	std::string executable(path.data(), size_t(length));
	return executable.substr(0, executable.find_last_of(separators));
}

// A library beside the tool wins, so that a copied tool takes its companion
// library; otherwise the one the build made.
std::string default_library_path() {
	const std::string beside = directory_of_executable() + "/" DAUBWELL_LIBRARY_FILE_NAME;
	if (access(beside.c_str(), F_OK) == 0) {
		return beside;
	}
	return DAUBWELL_BUILT_LIBRARY;
}

// The temporary file of the output being made, for the signal handler: a fixed buffer, since the handler may only
// read memory that nothing changes under it.
char g_pending_temporary[4096];
volatile sig_atomic_t g_pending_temporary_set = 0;

extern "C" void remove_pending_temporary(int p_signal) {
	if (g_pending_temporary_set) {
		unlink(g_pending_temporary);
	}
	// The disposition was reset on entry: the signal ends the process as it would have.
	raise(p_signal);
}

// Holds SIGINT and SIGTERM back while it lives, so that the temporary file and the handler's record of it change
// together.
class SignalsHeld {
public:
#if defined(_WIN32) // Nothing to hold: a handler there runs on a thread of its own.
	SignalsHeld() {}
	~SignalsHeld() {}
#else
	SignalsHeld() {
		sigset_t held;
		sigemptyset(&held);
		sigaddset(&held, SIGINT);
		sigaddset(&held, SIGTERM);
		sigprocmask(SIG_BLOCK, &held, &previous);
	}
	~SignalsHeld() {
		sigprocmask(SIG_SETMASK, &previous, nullptr);
	}

private:
	sigset_t previous;
#endif
};

void remove_pending_temporary_on_signals() {
	for (const int signal_number : { SIGINT, SIGTERM }) {
#if defined(_WIN32)
		std::signal(signal_number, remove_pending_temporary);
#else
		struct sigaction action {};
		action.sa_handler = remove_pending_temporary;
		sigemptyset(&action.sa_mask);
		action.sa_flags = SA_RESETHAND;
		sigaction(signal_number, &action, nullptr);
#endif
	}
}

// The output. A regular file (or a new one) is written to a temporary file beside it and renamed into place, so a
// failure at any point, or SIGINT or SIGTERM, leaves no partial or stale-looking output; a symbolic link has its
// target replaced so, and stays a link. Anything else (a pipe, a terminal, /dev/null) is written to as it is:
// renaming over it would replace the node, and nothing would reach the reader.
class PendingOutput {
public:
	PendingOutput() = default;
	PendingOutput(const PendingOutput &) = delete;
	PendingOutput &operator=(const PendingOutput &) = delete;
	~PendingOutput() { discard(); }

	// Answers what keeps p_path from being written, or an empty string.
	std::string open(const std::string &p_path) {
		struct stat existing;
		if (stat(p_path.c_str(), &existing) == 0) {
			// Refused now rather than by the rename after all the rendering.
			if (S_ISDIR(existing.st_mode)) {
				return std::strerror(EISDIR);
			}
			if (!S_ISREG(existing.st_mode)) {
				final_path = p_path;
				writes_through = true;
				return access(p_path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
			}
		} else if (errno != ENOENT) {
			return std::strerror(errno);
		}
		const std::optional<std::string> target = link_target(p_path);
		if (!target) {
			return "it is a symbolic link to a missing file";
		}
		final_path = *target;
		std::vector<char> name(final_path.begin(), final_path.end());
		const char suffix[] = ".partial-XXXXXX";
		name.insert(name.end(), suffix, suffix + sizeof(suffix));
		if (name.size() > sizeof(g_pending_temporary)) {
			return std::strerror(ENAMETOOLONG);
		}
		{
			const SignalsHeld held;
			descriptor = mkstemp(name.data());
			if (descriptor < 0) {
				return std::strerror(errno);
			}
			temporary_path = name.data();
			std::memcpy(g_pending_temporary, name.data(), name.size());
			g_pending_temporary_set = 1;
		}
#if !defined(_WIN32) // Windows files have no mode bits: the folder's permissions apply.
		// mkstemp makes the file private; give it the mode any new file gets.
		const mode_t mask = umask(0);
		umask(mask);
		if (fchmod(descriptor, 0666 & ~mask) != 0) {
			fail_with(errno);
			return std::strerror(errno);
		}
#endif
		return {};
	}

	// Answers false with errno set when the bytes could not all be stored.
	bool commit(const std::vector<uint8_t> &p_bytes) {
		if (writes_through) {
			descriptor = ::open(final_path.c_str(), O_WRONLY);
			if (descriptor < 0) {
				return false;
			}
		}
		size_t written = 0;
		while (written < p_bytes.size()) {
			const ssize_t count = write(descriptor, p_bytes.data() + written, p_bytes.size() - written);
			if (count < 0 && errno == EINTR) {
				continue;
			}
			if (count <= 0) {
				return fail_with(count < 0 ? errno : EIO);
			}
			written += size_t(count);
		}
		const int closing = close(descriptor);
		descriptor = -1;
		if (closing != 0) {
			return fail_with(errno);
		}
		if (!writes_through) {
			if (!replace_file(temporary_path, final_path)) {
				return fail_with(errno);
			}
			forget_temporary();
		}
		return true;
	}

private:
	// The file a symbolic link at p_path leads to, which is what the user means to replace; p_path itself when it is
	// no link (or missing); nothing when it leads nowhere.
	static std::optional<std::string> link_target(const std::string &p_path) {
#if defined(_WIN32)
		return p_path;
#else
		struct stat own;
		if (lstat(p_path.c_str(), &own) != 0 || !S_ISLNK(own.st_mode)) {
			return p_path;
		}
		char *resolved = realpath(p_path.c_str(), nullptr);
		if (resolved == nullptr) {
			return std::nullopt;
		}
		const std::string target = resolved;
		std::free(resolved);
		return target;
#endif
	}

	// Windows' rename refuses an existing target; MoveFileEx replaces it.
	static bool replace_file(const std::string &p_from, const std::string &p_to) {
#if defined(_WIN32)
		if (MoveFileExA(p_from.c_str(), p_to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
			return true;
		}
		errno = EACCES;
		return false;
#else
		return std::rename(p_from.c_str(), p_to.c_str()) == 0;
#endif
	}

	bool fail_with(int p_errno) {
		discard();
		errno = p_errno;
		return false;
	}

	void forget_temporary() {
		const SignalsHeld held;
		g_pending_temporary_set = 0;
		temporary_path.clear();
	}

	void discard() {
		if (descriptor >= 0) {
			close(descriptor);
			descriptor = -1;
		}
		if (!temporary_path.empty()) {
			unlink(temporary_path.c_str());
			forget_temporary();
		}
	}

	std::string final_path;
	std::string temporary_path;
	int descriptor = -1;
	bool writes_through = false;
};

void report(const Options &p_options, int64_t p_line, const std::string &p_problem) {
	const daubwell::script::Diagnostic diagnostic{ p_line, p_problem };
	std::fprintf(stderr, "%s\n", daubwell::script::format_diagnostic(p_options.script_path, diagnostic).c_str());
}

// What a run did, for the summary line.
struct ReplayStatistics {
	int64_t span_records = 0;
	std::vector<double> call_seconds; // each call's time inside blend_spans, in call order
};

void print_summary(const ReplayStatistics &p_statistics, const daubwell_tools::RgbaImage &p_canvas) {
	std::vector<double> seconds = p_statistics.call_seconds;
	double total = 0.0;
	for (const double call : seconds) {
		total += call;
	}
	double median = 0.0;
	if (!seconds.empty()) {
		std::sort(seconds.begin(), seconds.end());
		const size_t middle = seconds.size() / 2;
		median = seconds.size() % 2 == 1 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2.0;
	}
	const long long calls = static_cast<long long>(seconds.size());
	const long long records = static_cast<long long>(p_statistics.span_records);
	const long long pixels = static_cast<long long>(int64_t(p_canvas.width) * p_canvas.height);
	const auto plural = [](long long p_count) { return p_count == 1 ? "" : "s"; };
	std::fprintf(stderr,
			"daubwell-render: %lld call%s, %lld span record%s, %lld pixel%s; blend_spans %.3f ms in total, "
			"median %.3f ms per call\n",
			calls, plural(calls), records, plural(records), pixels, plural(pixels), total * 1e3, median * 1e3);
}

// Straight-alpha source-over of each pixel on the opaque paper, rounded to the nearest byte: a pixel without alpha
// becomes the paper, an opaque one stays as it is.
void flatten_over_paper(daubwell_tools::RgbaImage &r_canvas, const std::array<uint8_t, 3> &p_paper) {
	for (size_t pixel = 0; pixel < r_canvas.pixels.size(); pixel += 4) {
		const uint32_t alpha = r_canvas.pixels[pixel + 3];
		for (size_t channel = 0; channel < 3; ++channel) {
			const uint32_t painted = r_canvas.pixels[pixel + channel];
			r_canvas.pixels[pixel + channel] =
					uint8_t((painted * alpha + p_paper[channel] * (255 - alpha) + 127) / 255);
		}
		r_canvas.pixels[pixel + 3] = 255;
	}
}

std::string directory_of(const std::string &p_path) {
	const size_t slash = p_path.rfind('/');
	if (slash == std::string::npos) {
		return {};
	}
	return slash == 0 ? "/" : p_path.substr(0, slash);
}

// One blend_spans call, timed; answers its answer, or nothing when the engine did not make the call (reported).
std::optional<bool> blend(standin::Engine &p_engine, const Options &p_options, const standin::ObjectRef &p_raster,
		const standin::ObjectRef &p_image, const std::vector<double> &p_spans, int64_t p_seed,
		const daubwell::script::BlendCall &p_call, ReplayStatistics &r_statistics) {
	const standin::ColorValue color{ p_call.color[0], p_call.color[1], p_call.color[2], p_call.color[3] };
	const std::vector<standin::Value> arguments{ p_image, p_spans, color, p_call.opacity, p_seed, p_call.erase };
	const auto started = std::chrono::steady_clock::now();
	const standin::CallResult result = p_options.use_ptrcall ? p_engine.ptrcall(p_raster, "blend_spans", arguments)
															 : p_engine.call(p_raster, "blend_spans", arguments);
	const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
	r_statistics.call_seconds.push_back(spent.count());
	r_statistics.span_records += int64_t(p_spans.size() / daubwell_tools::SPAN_FIELDS);
	const bool *answer = std::get_if<bool>(&result.result);
	if (result.error.error != GDEXTENSION_CALL_OK || answer == nullptr) {
		report(p_options, p_call.line,
				"the engine did not make the call (call error " + std::to_string(int(result.error.error)) + ")");
		return std::nullopt;
	}
	return *answer;
}

standin::ObjectRef new_raster(standin::Engine &p_engine) {
	standin::ObjectRef raster = p_engine.instantiate("DaubwellRaster");
	if (raster.is_null()) {
		std::fprintf(stderr, "daubwell-render: the library registered no DaubwellRaster\n");
	}
	return raster;
}

standin::ObjectRef new_image(
		standin::Engine &p_engine, int32_t p_width, int32_t p_height, std::vector<uint8_t> p_pixels) {
	standin::ObjectRef image = p_engine.new_image(p_width, p_height, IMAGE_FORMAT_RGBA8, false, std::move(p_pixels));
	if (image.is_null()) {
		std::fprintf(stderr, "daubwell-render: the engine made no %d x %d image\n", p_width, p_height);
	}
	return image;
}

// Makes every call of the script on one DaubwellRaster, printing each answer;
// r_canvas receives the last canvas. Answers the exit status.
int replay(standin::Engine &p_engine, const Options &p_options, const std::vector<daubwell::script::Step> &p_steps,
		daubwell_tools::RgbaImage &r_canvas, ReplayStatistics &r_statistics) {
	const standin::ObjectRef raster = new_raster(p_engine);
	if (raster.is_null()) {
		return EXIT_HOST_FAILURE;
	}
	standin::ObjectRef canvas;
	int64_t call_number = 0;
	for (const daubwell::script::Step &step : p_steps) {
		if (const auto *new_canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
			canvas = new_image(
					p_engine, new_canvas->width, new_canvas->height, daubwell::script::canvas_pixels(*new_canvas));
			if (canvas.is_null()) {
				return EXIT_HOST_FAILURE;
			}
			r_canvas.width = new_canvas->width;
			r_canvas.height = new_canvas->height;
			continue;
		}
		const auto &call = std::get<daubwell::script::BlendCall>(step);
		const std::optional<bool> answer =
				blend(p_engine, p_options, raster, canvas, call.spans, call.seed, call, r_statistics);
		if (!answer) {
			return EXIT_HOST_FAILURE;
		}
		std::printf("call %lld: %s\n", static_cast<long long>(++call_number), *answer ? "true" : "false");
	}
	r_canvas.pixels = standin::Engine::image_bytes(canvas);
	return 0;
}

// One tile of a tiled canvas: its own image and raster.
struct Tile {
	daubwell_tools::PixelRegion area; // in the canvas
	standin::ObjectRef raster;
	standin::ObjectRef image;
};

// The same calls on a canvas cut into tiles of p_options.tile_size, as the demo paints: each call's footprints split
// per tile (append_tile_footprints), one call per tile they reach with the tile's seed (tile_seed). Prints one answer
// per script call, true when every tile's call answered true.
int replay_tiled(standin::Engine &p_engine, const Options &p_options,
		const std::vector<daubwell::script::Step> &p_steps, daubwell_tools::RgbaImage &r_canvas,
		ReplayStatistics &r_statistics) {
	const int32_t tile_size = p_options.tile_size;
	std::vector<Tile> tiles;
	int32_t columns = 0;
	int64_t call_number = 0;
	for (const daubwell::script::Step &step : p_steps) {
		if (const auto *new_canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
			r_canvas.width = new_canvas->width;
			r_canvas.height = new_canvas->height;
			const std::vector<uint8_t> pixels = daubwell::script::canvas_pixels(*new_canvas);
			tiles.clear();
			columns = int32_t((int64_t(r_canvas.width) + tile_size - 1) / tile_size);
			for (int64_t y = 0; y < r_canvas.height; y += tile_size) {
				for (int64_t x = 0; x < r_canvas.width; x += tile_size) {
					Tile tile;
					tile.area = { int32_t(x), int32_t(y), int32_t(std::min<int64_t>(tile_size, r_canvas.width - x)),
						int32_t(std::min<int64_t>(tile_size, r_canvas.height - y)) };
					std::vector<uint8_t> tile_pixels;
					for (int32_t row = 0; row < tile.area.height; ++row) {
						const auto start = pixels.begin() + ((y + row) * r_canvas.width + x) * 4;
						tile_pixels.insert(tile_pixels.end(), start, start + int64_t(tile.area.width) * 4);
					}
					tile.raster = new_raster(p_engine);
					tile.image = new_image(p_engine, tile.area.width, tile.area.height, std::move(tile_pixels));
					if (tile.raster.is_null() || tile.image.is_null()) {
						return EXIT_HOST_FAILURE;
					}
					tiles.push_back(std::move(tile));
				}
			}
			continue;
		}
		const auto &call = std::get<daubwell::script::BlendCall>(step);
		// By tile index: top to bottom, left to right, as a tile's records are the footprints' one after another.
		std::map<int32_t, std::vector<double>> tile_spans;
		for (const daubwell::script::CallFootprint &footprint : call.footprints) {
			std::vector<daubwell_tools::TileCall> tile_calls;
			daubwell::script::append_footprint_tile_calls(
					footprint, { r_canvas.width, r_canvas.height }, tile_size, tile_calls);
			for (const daubwell_tools::TileCall &tile_call : tile_calls) {
				std::vector<double> &spans = tile_spans[tile_call.row * columns + tile_call.column];
				spans.insert(spans.end(), tile_call.spans.begin(), tile_call.spans.end());
			}
		}
		bool answers = true;
		for (const auto &[index, spans] : tile_spans) {
			const Tile &tile = tiles[size_t(index)];
			const int64_t seed = daubwell_tools::tile_seed(call.seed, index % columns, index / columns);
			const std::optional<bool> answer =
					blend(p_engine, p_options, tile.raster, tile.image, spans, seed, call, r_statistics);
			if (!answer) {
				return EXIT_HOST_FAILURE;
			}
			answers = answers && *answer;
		}
		std::printf("call %lld: %s\n", static_cast<long long>(++call_number), answers ? "true" : "false");
	}
	r_canvas.pixels.assign(size_t(r_canvas.width) * r_canvas.height * 4, 0);
	for (const Tile &tile : tiles) {
		const std::vector<uint8_t> pixels = standin::Engine::image_bytes(tile.image);
		for (int32_t row = 0; row < tile.area.height; ++row) {
			std::copy_n(pixels.begin() + int64_t(row) * tile.area.width * 4, int64_t(tile.area.width) * 4,
					r_canvas.pixels.begin() + ((int64_t(tile.area.y) + row) * r_canvas.width + tile.area.x) * 4);
		}
	}
	return 0;
}

int run(const Options &p_options) {
	std::string text;
	const std::string script_problem = daubwell::script::read_script_file(p_options.script_path, text);
	if (!script_problem.empty()) {
		report(p_options, 0, script_problem);
		return EXIT_BAD_INPUT;
	}
	const daubwell::script::CanvasLimits limits{ standin::IMAGE_MAX_WIDTH, standin::IMAGE_MAX_HEIGHT,
		standin::IMAGE_MAX_PIXELS };
	const daubwell::script::ParsedScript parsed =
			daubwell::script::parse_call_script(text, limits, directory_of(p_options.script_path));
	if (parsed.error) {
		report(p_options, parsed.error->line, parsed.error->message);
		return EXIT_BAD_INPUT;
	}
	// The last canvas is the one written.
	const auto &written = *std::find_if(parsed.steps.rbegin(), parsed.steps.rend(),
			[](const auto &p_step) { return std::holds_alternative<daubwell::script::NewCanvas>(p_step); });
	const auto &written_canvas = std::get<daubwell::script::NewCanvas>(written);
	if (p_options.output_format == OutputFormat::PNG &&
			std::max(written_canvas.width, written_canvas.height) > daubwell_tools::MAX_PNG_SIDE) {
		report(p_options, written_canvas.line,
				"the canvas " + std::to_string(written_canvas.width) + " x " + std::to_string(written_canvas.height) +
						" is too large for a PNG (" + std::to_string(daubwell_tools::MAX_PNG_SIDE) +
						" pixels a side at most); write raw RGBA bytes (.rgba)");
		return EXIT_BAD_INPUT;
	}
	if (p_options.tile_size > 0) {
		for (const daubwell::script::Step &step : parsed.steps) {
			if (const auto *canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
				const int64_t tiles = (int64_t(canvas->width) + p_options.tile_size - 1) / p_options.tile_size *
						((int64_t(canvas->height) + p_options.tile_size - 1) / p_options.tile_size);
				if (tiles > MAX_TILES) {
					report(p_options, canvas->line,
							"--tile " + std::to_string(p_options.tile_size) + " cuts the canvas " +
									std::to_string(canvas->width) + " x " + std::to_string(canvas->height) + " into " +
									std::to_string(tiles) + " tiles, more than " + std::to_string(MAX_TILES) +
									"; use larger tiles");
					return EXIT_BAD_INPUT;
				}
				continue;
			}
			const auto *call = std::get_if<daubwell::script::BlendCall>(&step);
			if (call != nullptr && call->has_raw_records) {
				report(p_options, call->line,
						"span and values records are not split per tile (--tile); dabs and strokes are");
				return EXIT_BAD_INPUT;
			}
		}
	}

	// Made before the replay, so that an unwritable output costs no rendering.
	PendingOutput output;
	const std::string output_problem = output.open(p_options.output_path);
	if (!output_problem.empty()) {
		report(p_options, 0, "cannot write the output " + p_options.output_path + ": " + output_problem);
		return EXIT_BAD_INPUT;
	}

	std::string library = p_options.library_path.empty() ? default_library_path() : p_options.library_path;
	if (library.find('/') == std::string::npos) {
		// dlopen would search the system's library path for a bare name.
		library = "./" + library;
	}
	daubwell_tools::RgbaImage canvas;
	ReplayStatistics statistics;
	{
		standin::Engine engine;
		if (!engine.load_extension(library)) {
			std::fprintf(stderr, "daubwell-render: cannot load %s: %s\n", library.c_str(), engine.load_error().c_str());
			for (const std::string &message : engine.printed_errors()) {
				std::fprintf(stderr, "daubwell-render: the library reported: %s\n", message.c_str());
			}
			return EXIT_HOST_FAILURE;
		}
		engine.initialize_all_levels();
		const int status = p_options.tile_size > 0 ? replay_tiled(engine, p_options, parsed.steps, canvas, statistics)
												   : replay(engine, p_options, parsed.steps, canvas, statistics);
		if (status != 0) {
			return status;
		}
	}

	if (p_options.paper) {
		flatten_over_paper(canvas, *p_options.paper);
	}
	std::vector<uint8_t> png;
	if (p_options.output_format == OutputFormat::PNG) {
		std::string error;
		if (!daubwell_tools::encode_png(canvas, png, error)) {
			std::fprintf(stderr, "daubwell-render: cannot encode the canvas as PNG: %s\n", error.c_str());
			return EXIT_HOST_FAILURE;
		}
	}
	std::fflush(stdout);
	if (!output.commit(png.empty() ? canvas.pixels : png)) {
		report(p_options, 0, "cannot write the output " + p_options.output_path + ": " + std::strerror(errno));
		return EXIT_BAD_INPUT;
	}
	print_summary(statistics, canvas);
	return 0;
}

} // namespace

int main(int p_argc, char **p_argv) {
	Options options;
	const std::string problem = parse_command_line(p_argc, p_argv, options);
	if (!problem.empty()) {
		std::fprintf(stderr, "daubwell-render: %s\n%s", problem.c_str(), USAGE);
		return EXIT_BAD_INPUT;
	}
	if (options.show_help) {
		std::fputs(USAGE, stdout);
		return 0;
	}
	remove_pending_temporary_on_signals();
	try {
		return run(options);
	} catch (const std::exception &exception) {
		// Chiefly a canvas too large for this machine's memory.
		std::fprintf(stderr, "daubwell-render: %s\n", exception.what());
		return EXIT_HOST_FAILURE;
	}
}
