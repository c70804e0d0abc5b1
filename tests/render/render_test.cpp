// daubwell-render as a user runs it: the built tool as a subprocess, loading
// the built library through the stand-in engine. Whole images are checked
// against a replay of the same parsed calls on the engine-free pixel core.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <daubwell_tools/core_canvas.h>
#include <daubwell_tools/dab_spans.h>
#include <daubwell_tools/footprint_spans.h>
#include <daubwell_tools/png_io.h>
#include <daubwell_tools/stroke_dabs.h>
#include <daubwell_tools/tile_footprints.h>
#include <standin_engine/engine.hpp>

#include "call_script.h"
#include "span_coverage.h"

// POSIX leaves it to the program to declare this variable. run hands it to posix_spawn, so a child
// sees the same environment as the test process.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Binary mode keeps carriage returns and pixel bytes as they are. Only a file that cannot be
// opened gives nullopt; an empty file gives an empty string, so callers can tell the two apart.
std::optional<std::string> read_text(const fs::path &p_path) {
	std::ifstream file(p_path, std::ios::binary);
	if (!file) {
		return std::nullopt;
	}
	return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Passes a missing file on as nullopt, so comparing the result with expected bytes fails for a
// missing output instead of treating it as an empty image.
std::optional<Bytes> read_bytes(const fs::path &p_path) {
	const std::optional<std::string> text = read_text(p_path);
	if (!text) {
		return std::nullopt;
	}
	return Bytes(text->begin(), text->end());
}

// p_count counts pixels, not bytes: a count of 2 with a four-byte pixel gives 8 bytes. A count of
// zero gives an empty result.
Bytes repeated_pixel(size_t p_count, const Bytes &p_pixel) {
	Bytes bytes;
	for (size_t i = 0; i < p_count; ++i) {
		bytes.insert(bytes.end(), p_pixel.begin(), p_pixel.end());
	}
	return bytes;
}

// exit_status stays at -1 when the program could not be started or was ended by a signal. No test
// expects that value, so a crash fails the exit status check like a wrong status does.
struct RunResult {
	int exit_status = -1;
	std::string out;
	std::string err;
};

daubwell::script::ParsedScript parse_script(const std::string &p_text, const fs::path &p_directory) {
	const daubwell::script::CanvasLimits limits{ standin::IMAGE_MAX_WIDTH, standin::IMAGE_MAX_HEIGHT,
		standin::IMAGE_MAX_PIXELS };
	return daubwell::script::parse_call_script(p_text, limits, p_directory.string());
}

// An unreadable file is parsed as empty text instead of being reported as missing, so callers see
// what the parser says of an empty script.
daubwell::script::ParsedScript parse_script_file(const fs::path &p_path) {
	return parse_script(read_text(p_path).value_or(""), p_path.parent_path());
}

// The counts of the tool's summary line; the times only have to make sense.
struct Summary {
	// The counts start at -1, which no script can produce: the default summary that read_summary
	// gives for a bad line therefore differs from every result of expected_summary, whose counts
	// start at zero.
	int64_t calls = -1;
	int64_t span_records = -1;
	int64_t pixels = -1;
	bool operator==(const Summary &p_other) const {
		return calls == p_other.calls && span_records == p_other.span_records && pixels == p_other.pixels;
	}
};

std::ostream &operator<<(std::ostream &r_stream, const Summary &p_summary) {
	return r_stream << p_summary.calls << " calls, " << p_summary.span_records << " span records, " << p_summary.pixels
					<< " pixels";
}

// What a parsed script must make the summary say.
Summary expected_summary(const std::vector<daubwell::script::Step> &p_steps) {
	Summary summary{ 0, 0, 0 };
	for (const daubwell::script::Step &step : p_steps) {
		if (const auto *canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
			// Assigned and not added, because a later canvas replaces the earlier one: "canvas 3
			// 3" followed by "canvas 1 2" must report 2 pixels, not 11.
			summary.pixels = int64_t(canvas->width) * canvas->height;
		} else {
			summary.calls += 1;
			// The division drops an incomplete record, and refused calls are counted too. With
			// seven fields to a record, the calls of 6, 8 and 7 values in REPLAY_CASES add 0, 1
			// and 1, so three calls give two span records.
			summary.span_records +=
					int64_t(std::get<daubwell::script::BlendCall>(step).spans.size() / daubwell::SPAN_FIELDS);
		}
	}
	return summary;
}

// A successful run's stderr is the summary line and nothing else; each
// count's noun agrees with it ("1 call", "2 calls").
Summary read_summary(const std::string &p_err) {
	Summary summary;
	// A time that is not read stays at -1 and fails the check that the median is at least zero.
	double total_ms = -1.0;
	double median_ms = -1.0;
	int consumed = 0;
	// Each buffer holds the 15 letters that the format allows at most, and the terminating zero.
	// The widths in the format and these sizes must change together.
	char calls_word[16] = {}, records_word[16] = {}, pixels_word[16] = {};
	// sscanf does not count %n in its result, so a full match is 8: three counts, three words and
	// two times. If the text after the last number differs, matched is still 8 but consumed stays
	// 0; if more text follows the line, consumed is less than the length. The comparison with
	// p_err.size() catches both.
	const int matched = std::sscanf(p_err.c_str(),
			"daubwell-render: %" SCNd64 " %15[a-z], %" SCNd64 " span %15[a-z], %" SCNd64
			" %15[a-z]; blend_spans %lf ms in total, median %lf ms per call\n%n",
			&summary.calls, calls_word, &summary.span_records, records_word, &summary.pixels, pixels_word, &total_ms,
			&median_ms, &consumed);
	const auto noun = [](int64_t p_count, const char *p_singular) {
		return std::string(p_singular) + (p_count == 1 ? "" : "s");
	};
	const bool nouns_agree = noun(summary.calls, "call") == calls_word &&
			noun(summary.span_records, "record") == records_word && noun(summary.pixels, "pixel") == pixels_word;
	// The median of times that are not negative can never exceed their sum, and for a single call
	// the two are equal, so this holds however fast or slow the machine is.
	const bool times_make_sense = total_ms >= median_ms && median_ms >= 0.0;
	if (matched != 8 || size_t(consumed) != p_err.size() || !nouns_agree || !times_make_sense) {
		ADD_FAILURE() << "not a summary line: " << p_err;
		// The default summary goes back as well as the recorded failure, so a caller that compares
		// it with real counts fails too.
		return {};
	}
	return summary;
}

// The pixel core's answer for a parsed script: every call gets fresh maps,
// which must give what the library's persistent maps give, since they are
// pure caches.
// Answers the call lines the tool must print.
std::string replay_on_core(const std::vector<daubwell::script::Step> &p_steps, Bytes &r_pixels) {
	std::string answers;
	int32_t width = 0;
	int32_t height = 0;
	int64_t call_number = 0;
	for (const daubwell::script::Step &step : p_steps) {
		// A canvas step discards whatever was painted before it and gives no answer line. The
		// blend steps below rely on one having come first, since width and height are zero until
		// then.
		if (const auto *canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
			width = canvas->width;
			height = canvas->height;
			r_pixels = daubwell::script::canvas_pixels(*canvas);
			continue;
		}
		const auto &call = std::get<daubwell::script::BlendCall>(step);
		// A call is accepted only when its values form whole records. A refused call leaves the
		// pixels untouched, and a call with no values at all is accepted, as zero is a multiple of
		// the field count.
		const bool accepted = call.spans.size() % daubwell::SPAN_FIELDS == 0;
		if (accepted) {
			daubwell_tools::CoreCanvas core(width, height, 1);
			// The pixels are moved into the core and back to avoid copying the image for each
			// call. Between the two moves r_pixels holds nothing usable, so an early exit placed
			// between them would lose the canvas.
			core.pixels = std::move(r_pixels);
			const daubwell::BrushStroke stroke{ { call.color[0], call.color[1], call.color[2], call.color[3] },
				call.opacity, call.seed, call.erase };
			daubwell::walk_span_records(core.view(), call.spans.data(), int64_t(call.spans.size()), stroke);
			r_pixels = std::move(core.pixels);
		}
		// Refused calls take a number as well: two refusals followed by an accepted call read
		// "call 1: false", "call 2: false", "call 3: true".
		answers += "call " + std::to_string(++call_number) + (accepted ? ": true\n" : ": false\n");
	}
	return answers;
}

// Gives each test a temporary folder of its own, removed afterwards. Scripts and the captured
// stdout and stderr lie directly in it, while images go to the subfolder "out", so
// expect_no_output can demand an empty folder without tripping over the test's own files.
class RenderTest : public ::testing::Test {
protected:
	void SetUp() override {
		// mkdtemp replaces the six X characters in place, so it needs a writable string, and
		// pattern holds the real folder name only after the call.
		std::string pattern = (fs::temp_directory_path() / "daubwell-render-test-XXXXXX").string();
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		directory = pattern;
		output_directory = directory / "out";
		fs::create_directory(output_directory);
	}
	void TearDown() override { fs::remove_all(directory); }

	// Other tests depend on the default name: two entries of MALFORMED_CASES load "call.script" to
	// get a file that is no PNG, and the tiled run's message is matched with that name in it.
	// Writing under the same name again replaces the earlier script. The stream is a temporary, so
	// the file is flushed and closed before the path is returned.
	fs::path write_script(const std::string &p_text, const std::string &p_name = "call.script") {
		const fs::path path = directory / p_name;
		std::ofstream(path, std::ios::binary) << p_text;
		return path;
	}

	fs::path output_path(const std::string &p_name = "canvas.rgba") const { return output_directory / p_name; }

	RunResult run_render(const std::vector<std::string> &p_arguments) { return run(DAUBWELL_RENDER_PATH, p_arguments); }

	// Runs a program to its end and collects its exit status and output. The streams go to files
	// instead of pipes, so a child that writes a lot cannot block on a full pipe while the test
	// waits for it. The files are truncated at each start, so nothing from an earlier run is read
	// again.
	RunResult run(const std::string &p_program, const std::vector<std::string> &p_arguments) {
		const std::string out_path = (directory / "stdout").string();
		const std::string err_path = (directory / "stderr").string();
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		// argv points into the strings of this vector, so command must be complete before the loop
		// below and stay unchanged until the child has been started. The copies are needed because
		// posix_spawn takes pointers to non-const characters.
		std::vector<std::string> command{ p_program };
		command.insert(command.end(), p_arguments.begin(), p_arguments.end());
		std::vector<char *> argv;
		for (std::string &argument : command) {
			argv.push_back(argument.data());
		}
		// The argument list has no length of its own; the null pointer marks its end.
		argv.push_back(nullptr);

		RunResult result;
		pid_t child = 0;
		const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		// An EXPECT and not an ASSERT, because a fatal assertion can only be used in a function
		// returning void. When the start fails, the waiting is skipped and the result keeps its
		// status of -1.
		EXPECT_EQ(spawned, 0) << "cannot start " << argv[0];
		int status = 0;
		// WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first; a child
		// ended by a signal keeps -1.
		if (spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
			result.exit_status = WEXITSTATUS(status);
		}
		result.out = read_text(out_path).value_or("");
		result.err = read_text(err_path).value_or("");
		return result;
	}

	// An empty p_output stands for the default output path. The output is not removed first, so a
	// test that renders twice to one path must remove it itself if a leftover image could pass for
	// a new one.
	RunResult render(const fs::path &p_script, bool p_ptrcall = false, const fs::path &p_output = {}) {
		const fs::path output = p_output.empty() ? output_path() : p_output;
		std::vector<std::string> arguments{ p_script.string(), "-o", output.string() };
		if (p_ptrcall) {
			arguments.push_back("--ptrcall");
		}
		return run_render(arguments);
	}

	// Renders p_script through the library and replays its parsed calls on the
	// pixel core alone; the answers and the whole image must agree. Answers the
	// rendered pixels.
	std::optional<Bytes> expect_render_matches_core(const fs::path &p_script, bool p_ptrcall) {
		const daubwell::script::ParsedScript parsed = parse_script_file(p_script);
		if (parsed.error) {
			ADD_FAILURE() << p_script << ":" << parsed.error->line << ": " << parsed.error->message;
			return std::nullopt;
		}
		Bytes expected_pixels;
		const std::string expected_answers = replay_on_core(parsed.steps, expected_pixels);

		// Without this an image from an earlier call in the same test could be compared, and a
		// tool that wrote nothing would pass.
		fs::remove(output_path());
		const RunResult rendered = render(p_script, p_ptrcall);
		EXPECT_EQ(rendered.exit_status, 0) << rendered.err;
		EXPECT_EQ(rendered.out, expected_answers);
		EXPECT_EQ(read_summary(rendered.err), expected_summary(parsed.steps));
		const std::optional<Bytes> rendered_pixels = read_bytes(output_path());
		// The loop below indexes both buffers with one counter, so a missing or shorter output has
		// to be turned away here.
		if (!rendered_pixels || rendered_pixels->size() != expected_pixels.size()) {
			ADD_FAILURE() << "output missing or of the wrong size";
			return rendered_pixels;
		}
		size_t differing = 0;
		size_t first_difference = 0;
		for (size_t i = 0; i < expected_pixels.size(); ++i) {
			// The counter is only raised for bytes that differ, because && stops at equal ones,
			// and its old value is zero just once. If bytes 5 and 9 differ, differing ends at 2
			// and first_difference at 5, which is pixel 1. Reporting that position keeps whole
			// images out of the failure message.
			if ((*rendered_pixels)[i] != expected_pixels[i] && differing++ == 0) {
				first_difference = i;
			}
		}
		EXPECT_EQ(differing, 0u) << "first at byte " << first_difference << ", pixel " << first_difference / 4;
		return rendered_pixels;
	}

	// A failed run leaves nothing in the output folder, not even a temporary.
	void expect_no_output() const { EXPECT_TRUE(fs::is_empty(output_directory)) << "output left behind"; }

	fs::path directory;
	fs::path output_directory;
};

// Two calls, paint then erase, that reach pixels and miss others.
const char TWO_CALLS[] = "canvas 8 6 10 20 30 200\n"
						 "blend 0.9 0.2 0.1 1 0.8 42 0\n"
						 "span 1 0 7 0.0625 0 0.25 4\n"
						 "span 2 -3 5 0.0625 0.01 0 4.5\n"
						 "span 3 2 9 0.0625 0 0.1 3\n"
						 "end\n"
						 "blend 0 0 0 1 0.7 -9 1\n"
						 "values 2 0 7 0.0625 0 0.05 4\n"
						 "end\n";

// Renders one script by the default path and again with --ptrcall, and demands equal answers and
// equal bytes.
TEST_F(RenderTest, VariantAndPointerPathsRenderTheSameBytes) {
	const fs::path script = write_script(TWO_CALLS);
	const RunResult variant = render(script);
	ASSERT_EQ(variant.exit_status, 0) << variant.err;
	EXPECT_EQ(variant.out, "call 1: true\ncall 2: true\n");
	const std::optional<Bytes> variant_bytes = read_bytes(output_path());
	ASSERT_TRUE(variant_bytes);
	ASSERT_EQ(variant_bytes->size(), 8u * 6u * 4u);
	// Two paths that both painted nothing would also agree, so the first result must differ from
	// the bare canvas before the comparison means anything.
	EXPECT_NE(*variant_bytes, repeated_pixel(8 * 6, { 10, 20, 30, 200 })) << "the calls changed nothing";

	// Both runs write to the same path; with the first image still there, a second run that wrote
	// nothing would be compared with the first one's bytes.
	fs::remove(output_path());
	const RunResult pointer = render(script, true);
	ASSERT_EQ(pointer.exit_status, 0) << pointer.err;
	EXPECT_EQ(pointer.out, variant.out);
	EXPECT_EQ(read_bytes(output_path()), variant_bytes);
}

// One script with its exact stdout and the exact bytes of the whole canvas, written out by hand so
// that they do not depend on the pixel core.
struct ReplayCase {
	const char *name;
	const char *script;
	const char *answers;
	Bytes pixels;
};

// What the host itself decides: canvases, call answers and which numbers it
// takes. None of these scripts reaches a pixel, so the bytes are known.
const ReplayCase REPLAY_CASES[] = {
	{ "default_fill", "canvas 2 1\n", "", repeated_pixel(2, { 255, 255, 255, 0 }) },
	{ "later_canvas_replaces", "canvas 3 3 9 9 9 9\ncanvas 1 2 1 2 3 4\n", "", repeated_pixel(2, { 1, 2, 3, 4 }) },
	{ "empty_call_writes_back_unchanged", "canvas 2 1 9 8 7 6\nblend 1 0 0 1 1 0 0\nend\n", "call 1: true\n",
			repeated_pixel(2, { 9, 8, 7, 6 }) },
	{ "partial_records_refused_then_whole_accepted",
			"canvas 1 1 5 6 7 8\n"
			"blend 1 0 0 1 1 0 0\nvalues 0 0 0 0 0 0\nend\n"
			"blend 1 0 0 1 1 0 0\nvalues 0 0 0 0 0 0 0\nvalues 0\nend\n"
			"blend 1 0 0 1 1 0 0\nvalues 9 9 9 9 9 9\nvalues 9\nend\n",
			"call 1: false\ncall 2: false\ncall 3: true\n", repeated_pixel(1, { 5, 6, 7, 8 }) },
	// Whatever strtod reads whole is a value; a NaN row reaches nothing.
	{ "hostile_numbers_accepted",
			"canvas 2 2 1 1 1 1\n"
			"blend nan -inf 0x1.8p1 1e-45 1e999 -9223372036854775808 0\n"
			"span nan inf -inf 0x1p-1074 1e999 -1e999 NAN\n"
			"end\n"
			"blend +1 -0 .5 1. -0x1p-1022 9223372036854775807 1\n"
			"span 1e308 -2147483649 4e-324 -0 INF nan(123) 0x.8p1\n"
			"end\n",
			"call 1: true\ncall 2: true\n", repeated_pixel(4, { 1, 1, 1, 1 }) },
	{ "comments_blanks_and_crlf", "# a canvas\r\n\r\n\t canvas\t1 1  4 3 2 1 # trailing\r\n#end\n", "",
			repeated_pixel(1, { 4, 3, 2, 1 }) },
};

TEST_F(RenderTest, ReplaysCanvasesAndAnswers) {
	for (const ReplayCase &replay : REPLAY_CASES) {
		SCOPED_TRACE(replay.name);
		// All cases share one output path, so the previous case's image is removed to keep it from
		// standing in for this one's.
		fs::remove(output_path());
		const RunResult result = render(write_script(replay.script));
		ASSERT_EQ(result.exit_status, 0) << result.err;
		EXPECT_EQ(result.out, replay.answers);
		EXPECT_EQ(read_summary(result.err), expected_summary(parse_script(replay.script, directory).steps));
		EXPECT_EQ(read_bytes(output_path()), replay.pixels);
	}
}

// line counts from 1 and is the line the tool must name, which for a call that is never closed is
// its blend line and not the end of the script.
struct MalformedCase {
	const char *name;
	const char *script;
	int line;
	const char *reason_part = nullptr; // a word the message must hold, where one tells the cause apart
};

const MalformedCase MALFORMED_CASES[] = {
	{ "unknown_command", "canvas 2 2\npaint 1 2\n", 2 },
	{ "canvas_with_three_fields", "canvas 2 2 1\n", 1 },
	{ "blend_with_six_fields", "canvas 2 2\nblend 1 0 0 1 1 0\nend\n", 2 },
	{ "span_with_eight_fields", "canvas 2 2\nblend 1 0 0 1 1 0 0\nspan 0 0 1 1 0 0 0 0\nend\n", 3 },
	{ "values_without_values", "canvas 2 2\nblend 1 0 0 1 1 0 0\nvalues\nend\n", 3 },
	{ "end_with_a_field", "canvas 2 2\nblend 1 0 0 1 1 0 0\nend 1\n", 3 },
	{ "colour_not_a_number", "canvas 2 2\nblend 1 0 0 1x 1 0 0\nend\n", 2 },
	{ "opacity_not_a_number", "canvas 2 2\nblend 1 0 0 1 0.5.5 0 0\nend\n", 2 },
	{ "span_value_not_a_number", "canvas 2 2\nblend 1 0 0 1 1 0 0\nspan 0 0 1 1 0 0 4,5\nend\n", 3 },
	{ "raw_value_not_a_number", "canvas 2 2\nblend 1 0 0 1 1 0 0\nvalues 1 2 three\nend\n", 3 },
	{ "width_not_an_integer", "canvas 2.0 2\n", 1 },
	{ "width_in_hex", "canvas 0x10 2\n", 1 },
	{ "seed_not_an_integer", "canvas 2 2\nblend 1 0 0 1 1 1e3 0\nend\n", 2 },
	{ "seed_above_int64", "canvas 2 2\nblend 1 0 0 1 1 9223372036854775808 0\nend\n", 2 },
	{ "seed_below_int64", "canvas 2 2\nblend 1 0 0 1 1 -9223372036854775809 0\nend\n", 2 },
	{ "erase_not_0_or_1", "canvas 2 2\nblend 1 0 0 1 1 0 2\nend\n", 2 },
	{ "fill_byte_above_255", "canvas 2 2 0 0 256 0\n", 1 },
	{ "fill_byte_negative", "canvas 2 2 0 -1 0 0\n", 1 },
	{ "width_zero", "canvas 0 2\n", 1 },
	{ "height_negative", "canvas 2 -1\n", 1 },
	{ "canvas_wider_than_the_engine_allows", "canvas 16777217 1\n", 1 },
	{ "canvas_taller_than_the_engine_allows", "canvas 1 16777217\n", 1 },
	{ "canvas_with_too_many_pixels", "canvas 16384 16385\n", 1 },
	{ "span_before_blend", "canvas 2 2\nspan 0 0 1 1 0 0 0\n", 2 },
	{ "values_before_blend", "canvas 2 2\nvalues 1\n", 2 },
	{ "end_without_blend", "canvas 2 2\nend\n", 2 },
	{ "end_after_end", "canvas 2 2\nblend 1 0 0 1 1 0 0\nend\nend\n", 4 },
	{ "blend_before_any_canvas", "blend 1 0 0 1 1 0 0\nend\n", 1 },
	{ "blend_inside_a_call", "canvas 2 2\nblend 1 0 0 1 1 0 0\nblend 1 0 0 1 1 0 0\nend\n", 3 },
	{ "canvas_inside_a_call", "canvas 2 2\nblend 1 0 0 1 1 0 0\ncanvas 2 2\nend\n", 3 },
	// Reported where the open call begins; blank and comment lines count.
	{ "call_left_open_at_the_end", "# one\n\ncanvas 2 2\nblend 1 0 0 1 1 0 0\nspan 0 0 1 1 0 0 0\n", 4 },
	{ "no_canvas_at_all", "# nothing\n", 1 },
	{ "crlf_lines_counted", "canvas 2 2\r\n# x\r\nbogus\r\n", 3 },
	// Dabs and strokes: each refusal names its cause.
	{ "dab_outside_a_call", "canvas 2 2\ndab 1 1 1 1 0\n", 2, "outside a call" },
	{ "dab_with_four_fields", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 1 1\nend\n", 3, "field count" },
	{ "dab_radius_zero", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 0 1 0\nend\n", 3, "radii" },
	{ "dab_radius_negative", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 1 -2 0\nend\n", 3, "radii" },
	{ "dab_radius_nan", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 nan 1 0\nend\n", 3, "radii" },
	{ "dab_radius_infinite", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 1 inf 0\nend\n", 3, "radii" },
	{ "dab_radius_beyond_the_limit", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 1e31 1 0\nend\n", 3, "radii" },
	{ "dab_centre_infinite", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab -inf 1 1 1 0\nend\n", 3, "centre" },
	{ "dab_angle_nan", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 1 1 nan\nend\n", 3, "angle" },
	{ "dab_field_not_a_number", "canvas 2 2\nblend 1 0 0 1 1 0 0\ndab 1 1 1 1 half\nend\n", 3, "not a number" },
	{ "stroke_outside_a_call", "canvas 2 2\nstroke 1 1 0 0 0\n", 2, "outside a call" },
	{ "stroke_without_a_point", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstroke 1 1 0 0\nend\n", 3, "field count" },
	{ "stroke_odd_coordinate_count", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstroke 1 1 0 0 0 1\nend\n", 3, "pairs" },
	// A line written when strokes took a spacing has one number more than whole points: refused, with the way on.
	{ "stroke_with_a_spacing", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstroke 1 1 0 1 0 0 1 1\nend\n", 3,
			"is now stamped_stroke" },
	{ "scaled_stroke_with_a_spacing", "canvas 2 2\nblend 1 0 0 1 1 0 0\nscaled_stroke 1 1 0 1 0 0 1 1 1 1\nend\n", 3,
			"is now stamped_scaled_stroke" },
	{ "stroke_point_infinite", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstroke 1 1 0 0 0 1 inf\nend\n", 3, "points" },
	{ "stroke_radius_zero", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstroke 0 1 0 0 0\nend\n", 3, "radii" },
	{ "stroke_angle_infinite", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstroke 1 1 inf 0 0 1 1\nend\n", 3, "angle" },
	{ "scaled_stroke_pairs", "canvas 2 2\nblend 1 0 0 1 1 0 0\nscaled_stroke 1 1 0 0 0 1 1 1\nend\n", 3, "triples" },
	{ "scaled_stroke_pressure_negative", "canvas 2 2\nblend 1 0 0 1 1 0 0\nscaled_stroke 1 1 0 0 0 1 1 1 -1\nend\n", 3,
			"pressure" },
	{ "scaled_stroke_pressure_nan", "canvas 2 2\nblend 1 0 0 1 1 0 0\nscaled_stroke 1 1 0 0 0 nan\nend\n", 3,
			"pressure" },
	{ "scaled_stroke_radius_beyond_the_limit",
			"canvas 2 2\nblend 1 0 0 1 1 0 0\nscaled_stroke 1 1 0 0 0 1 1 1 1e31\nend\n", 3, "radii" },
	{ "stamped_stroke_outside_a_call", "canvas 2 2\nstamped_stroke 1 1 0 1 0 0 1 1\n", 2, "outside a call" },
	{ "stamped_stroke_of_one_point", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 1 0 0\nend\n", 3,
			"field count" },
	{ "stamped_stroke_odd_coordinate_count", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 1 0 0 1 1 2\nend\n",
			3, "pairs" },
	{ "stamped_stroke_spacing_zero", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 0 0 0 1 1\nend\n", 3,
			"spacing" },
	{ "stamped_stroke_spacing_negative", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 -1 0 0 1 1\nend\n", 3,
			"spacing" },
	{ "stamped_stroke_spacing_nan", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 nan 0 0 1 1\nend\n", 3,
			"spacing" },
	{ "stamped_stroke_spacing_infinite", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 inf 0 0 1 1\nend\n", 3,
			"spacing" },
	{ "stamped_stroke_spacing_too_fine", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 1e-9 0 0 100 0\nend\n",
			3, "too many dabs" },
	{ "stamped_stroke_point_infinite", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 1 0 0 1 inf\nend\n", 3,
			"points" },
	{ "stamped_stroke_radius_zero", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 0 1 0 1 0 0 1 1\nend\n", 3,
			"radii" },
	{ "stamped_stroke_angle_infinite", "canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 inf 1 0 0 1 1\nend\n", 3,
			"angle" },
	{ "stamped_scaled_stroke_pairs",
			"canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_scaled_stroke 1 1 0 1 0 0 1 1 1 1 2\nend\n", 3, "triples" },
	{ "stamped_scaled_stroke_scale_zero",
			"canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_scaled_stroke 1 1 0 1 0 0 1 1 1 0\nend\n", 3, "radius scales" },
	{ "stamped_scaled_stroke_scale_nan",
			"canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_scaled_stroke 1 1 0 1 0 0 nan 1 1 1\nend\n", 3, "radius scales" },
	{ "stamped_scaled_stroke_radius_beyond_the_limit",
			"canvas 2 2\nblend 1 0 0 1 1 0 0\nstamped_scaled_stroke 1 1 0 1 0 0 1 1 1 1e31\nend\n", 3, "radii" },
	// Pictures are looked for beside the script, and this script is no PNG.
	{ "load_of_a_missing_file", "# a picture\nload absent.png\n", 2, "absent.png" },
	{ "load_of_a_file_that_is_no_png", "load call.script\n", 1, "call.script" },
	{ "load_inside_a_call", "canvas 2 2\nblend 1 0 0 1 1 0 0\nload call.script\nend\n", 3, "inside the call" },
	{ "load_of_two_paths", "load a.png b.png\n", 1, "field count" },
	// Refused before the work: a stroke by its length, a file that never ends by its first bytes.
	{ "stamped_stroke_of_too_many_dabs",
			"canvas 64 64\nblend 1 0 0 1 1 0 0\nstamped_stroke 1 1 0 1 0 0 16777215 0\nend\n", 3,
			"would make more than 4194304 dabs, path points and pieces" },
	{ "load_of_a_device_without_end", "load /dev/zero\n", 1, "not a PNG file" },
};

TEST_F(RenderTest, MalformedScriptsAreReportedWithTheirLine) {
	for (const MalformedCase &malformed : MALFORMED_CASES) {
		SCOPED_TRACE(malformed.name);
		const fs::path script = write_script(malformed.script);
		const RunResult result = render(script);
		EXPECT_EQ(result.exit_status, 2);
		const std::string prefix = script.string() + ":" + std::to_string(malformed.line) + ": ";
		// rfind with position 0 can only match at the very start, so this asks whether the message
		// begins with the path and line.
		EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
		// More than one character has to follow the prefix, so a bare line end does not count as a
		// reason.
		EXPECT_GT(result.err.size(), prefix.size() + 1) << "no reason given";
		if (malformed.reason_part != nullptr) {
			EXPECT_NE(result.err.find(malformed.reason_part), std::string::npos) << result.err;
		}
		EXPECT_EQ(result.out, "");
		expect_no_output();
	}
}

TEST_F(RenderTest, FileProblemsAreReportedForTheWholeScript) {
	const fs::path script = write_script("canvas 1 1\n");
	fs::create_directory(directory / "a_directory");
	struct FileCase {
		const char *name;
		fs::path script;
		fs::path output;
	};
	const FileCase cases[] = {
		{ "script_missing", directory / "absent.script", output_path() },
		{ "script_is_a_directory", directory / "a_directory", output_path() },
		{ "output_folder_missing", script, output_directory / "absent" / "canvas.rgba" },
		{ "output_is_a_directory", script, directory / "a_directory" },
		// Read no further than the limit of a script.
		{ "script_without_end", "/dev/zero", output_path() },
	};
	for (const FileCase &file_case : cases) {
		SCOPED_TRACE(file_case.name);
		const RunResult result = run_render({ file_case.script.string(), "-o", file_case.output.string() });
		EXPECT_EQ(result.exit_status, 2);
		const std::string prefix = file_case.script.string() + ":0: ";
		EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
		EXPECT_EQ(result.out, "") << "refused only after making the calls";
		expect_no_output();
	}
	EXPECT_TRUE(fs::is_empty(directory / "a_directory"));
}

TEST_F(RenderTest, FailedRunKeepsAnEarlierOutput) {
	const fs::path good = write_script("canvas 1 1 1 2 3 4\n", "good.script");
	ASSERT_EQ(render(good).exit_status, 0);
	// The first line is valid and would give a different image, so the comparison below shows
	// whether anything of the failed script reached the earlier file.
	const fs::path bad = write_script("canvas 1 1 9 9 9 9\nbogus\n", "bad.script");
	EXPECT_EQ(render(bad).exit_status, 2);
	EXPECT_EQ(read_bytes(output_path()), Bytes({ 1, 2, 3, 4 }));
	// Exactly one entry may remain: the earlier image, with no temporary file beside it.
	EXPECT_EQ(std::distance(fs::directory_iterator(output_directory), fs::directory_iterator()), 1);
}

// A symbolic link is the name of its target: the target gets the bytes, all or nothing, and the link stays. A link
// that leads nowhere is refused, as there is no file to update.
TEST_F(RenderTest, OutputThroughASymbolicLinkUpdatesItsTarget) {
	const fs::path script = write_script(TWO_CALLS);
	ASSERT_EQ(render(script).exit_status, 0);
	const std::optional<Bytes> expected = read_bytes(output_path());
	const fs::path target = directory / "target.rgba";
	std::ofstream(target) << "old";
	const fs::path link = output_path("link.rgba");
	fs::create_symlink(target, link);
	const RunResult result = render(script, false, link);
	ASSERT_EQ(result.exit_status, 0) << result.err;
	EXPECT_TRUE(fs::is_symlink(link));
	EXPECT_EQ(read_bytes(target), expected);
	fs::remove(link);
	fs::remove(output_path());

	fs::create_symlink(directory / "absent.rgba", link);
	const RunResult dangling = render(script, false, link);
	EXPECT_EQ(dangling.exit_status, 2);
	EXPECT_NE(dangling.err.find("call.script:0: cannot write the output " + link.string() +
					  ": it is a symbolic link to a missing file"),
			std::string::npos)
			<< dangling.err;
	EXPECT_TRUE(fs::is_symlink(link));
	EXPECT_FALSE(fs::exists(directory / "absent.rgba"));
	EXPECT_EQ(std::distance(fs::directory_iterator(output_directory), fs::directory_iterator()), 1);
}

// What is not a file keeps its node and gets the bytes: a pipe's reader reads the canvas.
TEST_F(RenderTest, OutputToAPipeIsWrittenThrough) {
	const fs::path script = write_script(TWO_CALLS);
	ASSERT_EQ(render(script).exit_status, 0);
	const std::optional<Bytes> expected = read_bytes(output_path());
	ASSERT_TRUE(expected);
	const fs::path pipe = output_path("pipe");
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	// Open before the tool writes, without waiting for it; the canvas fits the pipe's buffer.
	const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);
	const RunResult result = render(script, false, pipe);
	EXPECT_EQ(result.exit_status, 0) << result.err;
	Bytes received(expected->size() + 1);
	const ssize_t count = read(reader, received.data(), received.size());
	close(reader);
	received.resize(size_t(std::max<ssize_t>(count, 0)));
	EXPECT_EQ(received, *expected);
	EXPECT_TRUE(fs::is_fifo(pipe));
	EXPECT_EQ(std::distance(fs::directory_iterator(output_directory), fs::directory_iterator()), 2);
}

// SIGINT or SIGTERM while the calls are made ends the tool by that signal, and the temporary output goes with it.
TEST_F(RenderTest, InterruptedRunLeavesNoTemporaryOutput) {
	std::string slow = "canvas 1024 1024\n";
	for (int call = 0; call < 4000; ++call) {
		slow += "blend 1 0 0 1 0.5 " + std::to_string(call) + " 0\ndab 512 512 600 600 0\nend\n";
	}
	const fs::path script = write_script(slow);
	for (const int signal_number : { SIGINT, SIGTERM }) {
		SCOPED_TRACE(signal_number);
		std::vector<std::string> command{ DAUBWELL_RENDER_PATH, script.string(), "-o", output_path().string() };
		std::vector<char *> argv;
		for (std::string &argument : command) {
			argv.push_back(argument.data());
		}
		argv.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		pid_t child = 0;
		ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
		posix_spawn_file_actions_destroy(&actions);
		// The temporary output is made once the script is parsed, before the calls.
		for (int wait = 0; wait < 2000 && fs::is_empty(output_directory); ++wait) {
			usleep(5000);
		}
		EXPECT_FALSE(fs::is_empty(output_directory)) << "no temporary output appeared";
		kill(child, signal_number);
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
		expect_no_output();
	}
}

TEST_F(RenderTest, BadCommandLinesShowTheUsage) {
	const std::string script = write_script("canvas 1 1\n").string();
	const std::string output = output_path().string();
	const std::vector<std::vector<std::string>> command_lines = {
		{},
		{ script },
		{ "-o", output },
		{ script, "-o" },
		{ script, "-o", output, "--library" },
		{ script, "-o", output, "--frobnicate" },
		{ script, script, "-o", output },
		// An extension promises a format: only PNG and raw bytes are written.
		{ script, "-o", output_path("picture.jpg").string() },
		{ script, "-o", output_path("canvas.rgba.gz").string() },
	};
	for (const std::vector<std::string> &arguments : command_lines) {
		SCOPED_TRACE(::testing::PrintToString(arguments));
		const RunResult result = run_render(arguments);
		EXPECT_EQ(result.exit_status, 2);
		EXPECT_NE(result.err.find("usage: daubwell-render"), std::string::npos) << result.err;
		expect_no_output();
	}
	const RunResult help = run_render({ "--help" });
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_EQ(help.out.rfind("usage: daubwell-render", 0), 0u);
}

TEST_F(RenderTest, LibraryThatDoesNotLoadFailsTheRun) {
	const fs::path script = write_script("canvas 1 1\n");
	const RunResult result = run_render(
			{ script.string(), "-o", output_path().string(), "--library", (directory / "absent.so").string() });
	// A library that cannot be loaded gives status 1, which sets it apart from the status 2 of bad
	// scripts, paths and command lines.
	EXPECT_EQ(result.exit_status, 1);
	EXPECT_NE(result.err.find("absent.so"), std::string::npos) << result.err;
	expect_no_output();
}

TEST_F(RenderTest, ExampleScriptsRenderAsThePixelCoreComputes) {
	for (const char *name : { "basic.script", "overlap.script", "demo.script" }) {
		const fs::path script = fs::path(DAUBWELL_EXAMPLES_DIR) / name;
		const daubwell::script::ParsedScript parsed = parse_script_file(script);
		// A fatal check, because the lines below take the first step of the parsed script, and
		// that needs a script that was parsed whole.
		ASSERT_FALSE(parsed.error) << name << ":" << parsed.error->line << ": " << parsed.error->message;
		// This takes the example's first step to be a canvas; std::get throws if it is anything
		// else. An example added here must therefore open with its canvas or picture.
		const Bytes paper =
				daubwell::script::canvas_pixels(std::get<daubwell::script::NewCanvas>(parsed.steps.front()));
		for (const bool ptrcall : { false, true }) {
			SCOPED_TRACE(std::string(name) + (ptrcall ? " through ptrcall" : " through the Variant call"));
			// An example must show something: the paint differs from the paper.
			EXPECT_NE(expect_render_matches_core(script, ptrcall), paper);
		}
	}
}

// The script's calls on a canvas of tiles, as daubwell-render --tile makes them, on the pixel core: each tile its own
// pixels and fresh maps, each call's footprints split per tile, the tile's seed. Answers the last canvas.
Bytes replay_tiles_on_core(const std::vector<daubwell::script::Step> &p_steps, int32_t p_tile_size) {
	int32_t width = 0;
	int32_t height = 0;
	Bytes pixels;
	for (const daubwell::script::Step &step : p_steps) {
		if (const auto *canvas = std::get_if<daubwell::script::NewCanvas>(&step)) {
			width = canvas->width;
			height = canvas->height;
			pixels = daubwell::script::canvas_pixels(*canvas);
			continue;
		}
		const auto &call = std::get<daubwell::script::BlendCall>(step);
		std::map<std::pair<int32_t, int32_t>, std::vector<double>> tile_spans; // by row, then column
		for (const daubwell::script::CallFootprint &footprint : call.footprints) {
			std::vector<daubwell_tools::TileCall> calls;
			daubwell::script::append_footprint_tile_calls(footprint, { width, height }, p_tile_size, calls);
			for (const daubwell_tools::TileCall &tile_call : calls) {
				std::vector<double> &spans = tile_spans[{ tile_call.row, tile_call.column }];
				spans.insert(spans.end(), tile_call.spans.begin(), tile_call.spans.end());
			}
		}
		for (const auto &[place, spans] : tile_spans) {
			const int32_t x = place.second * p_tile_size;
			const int32_t y = place.first * p_tile_size;
			daubwell_tools::CoreCanvas tile(std::min(p_tile_size, width - x), std::min(p_tile_size, height - y), 1);
			for (int32_t row = 0; row < tile.height; ++row) {
				std::copy_n(pixels.begin() + (size_t(y + row) * width + x) * 4, size_t(tile.width) * 4,
						tile.pixels.begin() + size_t(row) * tile.width * 4);
			}
			const daubwell::BrushStroke stroke{ { call.color[0], call.color[1], call.color[2], call.color[3] },
				call.opacity, daubwell_tools::tile_seed(call.seed, place.second, place.first), call.erase };
			daubwell::walk_span_records(tile.view(), spans.data(), int64_t(spans.size()), stroke);
			for (int32_t row = 0; row < tile.height; ++row) {
				std::copy_n(tile.pixels.begin() + size_t(row) * tile.width * 4, size_t(tile.width) * 4,
						pixels.begin() + (size_t(y + row) * width + x) * 4);
			}
		}
	}
	return pixels;
}

// The demo painting on tiles that do and do not divide the canvas, and one tile larger than it: the library through
// the engine paints what the pixel core paints per tile, and the same shapes as on one image (about as many pixels
// painted; the noise differs, as each tile has its own).
TEST_F(RenderTest, TiledCanvasPaintsEachTileAsThePixelCoreComputes) {
	const fs::path script = fs::path(DAUBWELL_EXAMPLES_DIR) / "demo.script";
	const daubwell::script::ParsedScript parsed = parse_script_file(script);
	ASSERT_FALSE(parsed.error);
	const Bytes paper = daubwell::script::canvas_pixels(std::get<daubwell::script::NewCanvas>(parsed.steps.front()));
	const auto painted_pixels = [&](const Bytes &p_pixels) {
		size_t painted = 0;
		for (size_t i = 0; i < p_pixels.size(); i += 4) {
			painted += !std::equal(p_pixels.begin() + i, p_pixels.begin() + i + 4, paper.begin() + i);
		}
		return painted;
	};
	ASSERT_EQ(render(script).exit_status, 0);
	const size_t painted_whole = painted_pixels(read_bytes(output_path()).value_or(Bytes()));
	// A quarter of the canvas at least: the eraser puts its band back to the canvas's first bytes.
	ASSERT_GT(painted_whole, paper.size() / 4 / 4);
	for (const int32_t tile_size : { 64, 100, 1000 }) {
		SCOPED_TRACE(tile_size);
		const RunResult result = run_render(
				{ script.string(), "-o", output_path().string(), "--tile", std::to_string(tile_size), "--ptrcall" });
		ASSERT_EQ(result.exit_status, 0) << result.err;
		EXPECT_EQ(result.out.find("false"), std::string::npos);
		const Bytes tiled = read_bytes(output_path()).value_or(Bytes());
		EXPECT_TRUE(tiled == replay_tiles_on_core(parsed.steps, tile_size));
		const size_t painted_tiled = painted_pixels(tiled);
		EXPECT_LT(std::max(painted_tiled, painted_whole) - std::min(painted_tiled, painted_whole), painted_whole / 100);
	}
}

// Records given as such have no dabs to split: a tiled run refuses them, as it does a tile size that is no size.
TEST_F(RenderTest, TiledRunRefusesRecordsAndBadTileSizes) {
	const fs::path script = write_script(TWO_CALLS);
	const RunResult records = run_render({ script.string(), "-o", output_path().string(), "--tile", "4" });
	EXPECT_EQ(records.exit_status, 2);
	EXPECT_NE(records.err.find("call.script:2: span and values records are not split per tile"), std::string::npos)
			<< records.err;
	const RunResult many = run_render(
			{ write_script("canvas 4096 4096\n", "big.script").string(), "-o", output_path().string(), "--tile", "1" });
	EXPECT_EQ(many.exit_status, 2);
	EXPECT_NE(many.err.find("big.script:1: --tile 1 cuts the canvas 4096 x 4096 into 16777216 tiles, more than 65536"),
			std::string::npos)
			<< many.err;
	for (const char *size : { "0", "-3", "2.5", "", "16777217", "many" }) {
		SCOPED_TRACE(size);
		const RunResult result = run_render({ script.string(), "-o", output_path().string(), "--tile", size });
		EXPECT_EQ(result.exit_status, 2);
		EXPECT_NE(result.err.find("--tile needs a whole number of pixels"), std::string::npos) << result.err;
	}
	expect_no_output();
}

// Over a paper each pixel is the paper where it has no alpha, itself where it is opaque, and their mix by its
// alpha, rounded, between; the picture is opaque.
TEST_F(RenderTest, PaperShowsThroughByEachPixelsAlpha) {
	struct Case {
		const char *fill;
		Bytes flattened;
	};
	const Case cases[] = {
		{ "255 255 255 0", { 200, 100, 50, 255 } },
		{ "10 20 30 255", { 10, 20, 30, 255 } },
		// (10 * 128 + 200 * 127 + 127) / 255 = 105.1, (20 * 128 + 100 * 127 + 127) / 255 = 60.3, ...
		{ "10 20 30 128", { 105, 60, 40, 255 } },
		{ "250 0 255 1", { 200, 100, 51, 255 } },
	};
	for (const Case &one : cases) {
		SCOPED_TRACE(one.fill);
		const fs::path script = write_script(std::string("canvas 1 1 ") + one.fill + "\n");
		const RunResult result = run_render({ script.string(), "--paper", "200,100,50", "-o", output_path().string() });
		ASSERT_EQ(result.exit_status, 0) << result.err;
		EXPECT_EQ(read_bytes(output_path()), one.flattened);
	}
}

// A paper that is not three bytes, and an output named for a picture format the tool does not write, are refused
// before anything is painted.
TEST_F(RenderTest, RefusesBadPapersAndOutputsItCannotWrite) {
	const fs::path script = write_script(TWO_CALLS);
	for (const char *paper : { "", "1,2", "1,2,3,4", "256,0,0", "-1,0,0", "1, 2,3", "a,b,c", "1,2,3," }) {
		SCOPED_TRACE(paper);
		const RunResult result = run_render({ script.string(), "--paper", paper, "-o", output_path().string() });
		EXPECT_EQ(result.exit_status, 2);
		EXPECT_NE(result.err.find("--paper needs three bytes R,G,B, each from 0 to 255"), std::string::npos)
				<< result.err;
	}
	for (const char *name : { "picture.jpg", "picture.JPEG", "picture.webp", "picture.png.gz" }) {
		SCOPED_TRACE(name);
		const RunResult result = run_render({ script.string(), "-o", output_path(name).string() });
		EXPECT_EQ(result.exit_status, 2);
		EXPECT_NE(result.err.find("only .png (a PNG) and .rgba, .raw or no extension (raw RGBA bytes) are written"),
				std::string::npos)
				<< result.err;
		EXPECT_FALSE(fs::exists(output_path(name)));
	}
	expect_no_output();
}

// The picture the README shows must be what the code paints today.
TEST_F(RenderTest, CommittedDemoPictureIsWhatTheCodeRenders) {
	daubwell_tools::RgbaImage committed;
	std::string error;
	ASSERT_TRUE(daubwell_tools::read_png_file(DAUBWELL_DEMO_PICTURE, committed, error)) << error;
	const RunResult result = run_render({ (fs::path(DAUBWELL_EXAMPLES_DIR) / "demo.script").string(), "--paper",
			DAUBWELL_DEMO_PAPER, "-o", output_path().string() });
	ASSERT_EQ(result.exit_status, 0) << result.err;
	const Summary summary = read_summary(result.err);
	EXPECT_EQ(summary.pixels, int64_t(committed.width) * committed.height);
	EXPECT_TRUE(read_bytes(output_path()) == committed.pixels)
			<< DAUBWELL_DEMO_PICTURE << " is out of date: regenerate it with ./run docs";
}

TEST_F(RenderTest, TheSummaryCountsOneOfEachInTheSingular) {
	// The single record has all seven fields, so the call is accepted and counts as one record,
	// whether or not it reaches the pixel.
	const fs::path script = write_script("canvas 1 1\nblend 1 0 0 1 1 7 0\nspan 0 0 0 0 0 0 0.5\nend\n");
	const RunResult result = render(script);
	ASSERT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(result.err.rfind("daubwell-render: 1 call, 1 span record, 1 pixel; blend_spans ", 0), 0u) << result.err;
	// The extra parentheses keep the commas in the braces from being taken as further arguments of
	// the macro.
	EXPECT_EQ(read_summary(result.err), (Summary{ 1, 1, 1 }));
}

TEST_F(RenderTest, PngOutputHoldsTheRawBytes) {
	const fs::path script = write_script(TWO_CALLS);
	ASSERT_EQ(render(script).exit_status, 0);
	// The upper-case extension must select PNG as well. The different name leaves the raw image of
	// the first run in place, which the decoded picture is compared with at the end.
	const fs::path png_path = output_path("canvas.PNG");
	const RunResult result = render(script, false, png_path);
	ASSERT_EQ(result.exit_status, 0) << result.err;
	daubwell_tools::RgbaImage decoded;
	std::string error;
	ASSERT_TRUE(daubwell_tools::read_png_file(png_path.string(), decoded, error)) << error;
	EXPECT_EQ(decoded.width, 8);
	EXPECT_EQ(decoded.height, 6);
	EXPECT_EQ(read_bytes(output_path()), decoded.pixels);
}

// Raw bytes go to the raw names and to names without an extension (a dot in a folder's name or before a name is no
// extension). A PNG wider or taller than PNG readers take is refused before any call is made; the same canvas is
// written raw, and only the last canvas counts.
TEST_F(RenderTest, OutputNameChoosesTheFormatBeforeTheCalls) {
	const fs::path script = write_script(TWO_CALLS);
	ASSERT_EQ(render(script).exit_status, 0);
	const std::optional<Bytes> raw = read_bytes(output_path());
	fs::create_directory(output_directory / "folder.d");
	for (const char *name : { "canvas.raw", "canvas.RGBA", "canvas", ".canvas", "folder.d/canvas" }) {
		SCOPED_TRACE(name);
		const RunResult result = render(script, false, output_path(name));
		ASSERT_EQ(result.exit_status, 0) << result.err;
		EXPECT_EQ(read_bytes(output_path(name)), raw);
	}

	const std::string too_wide = "canvas 1000001 1\nblend 1 0 0 1 1 0 0\ndab 5 0.5 3 3 0\nend\n";
	const RunResult refused = render(write_script(too_wide), false, output_path("wide.png"));
	EXPECT_EQ(refused.exit_status, 2);
	EXPECT_EQ(refused.err.rfind((directory / "call.script").string() +
							  ":1: the canvas 1000001 x 1 is too large for a PNG (1000000 pixels a side at most)",
					  0),
			0u)
			<< refused.err;
	EXPECT_EQ(refused.out, "") << "refused only after making the calls";
	EXPECT_FALSE(fs::exists(output_path("wide.png")));
	const RunResult tall = render(write_script("canvas 2 1000001\ncanvas 1000000 1\n"), false, output_path("tall.png"));
	EXPECT_EQ(tall.exit_status, 0) << tall.err;
	const RunResult written_raw = render(write_script(too_wide), false, output_path("wide.rgba"));
	EXPECT_EQ(written_raw.exit_status, 0) << written_raw.err;
	EXPECT_EQ(fs::file_size(output_path("wide.rgba")), 4000004u);
}

// A picture beside the script, found from wherever the tool runs, becomes the
// canvas as is, and later dabs are clipped to its size.
TEST_F(RenderTest, LoadedPictureIsTheCanvas) {
	daubwell_tools::RgbaImage picture{ 5, 3, {} };
	for (int i = 0; i < picture.width * picture.height * 4; ++i) {
		// The conversion wraps modulo 256: byte 36 is 255 and byte 37 is 6. As 7 is odd, all 60
		// bytes differ from one another, so a swapped channel, pixel or row would show, and alpha
		// varies along with the colours.
		picture.pixels.push_back(uint8_t(i * 7 + 3));
	}
	std::string error;
	ASSERT_TRUE(daubwell_tools::write_png_file((directory / "picture.png").string(), picture, error)) << error;

	// The 9 by 9 canvas comes first to show that the picture brings its own size and replaces what
	// was there before.
	const fs::path unchanged = write_script("canvas 9 9\nload picture.png\n", "unchanged.script");
	const RunResult result = render(unchanged);
	ASSERT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(read_bytes(output_path()), picture.pixels);

	// The dab's centre is at 2, 1 and its radii are 4 and 2, so it reaches past the edges of the 5
	// by 3 picture and has to be clipped.
	const fs::path painted =
			write_script("load picture.png\nblend 0 0 1 1 1 3 0\ndab 2 1 4 2 0.5\nend\n", "painted.script");
	EXPECT_NE(expect_render_matches_core(painted, false), picture.pixels);
}

// The parser hands the tools library the current canvas's size, so records
// stay on it. A call's dabs and strokes, up to a span or values command, are
// one footprint of its elements in script order (dabs, stamped strokes' dabs
// and path strokes together); a raw record between them keeps its place.
TEST(CallScript, DabsAndStrokesAreOneFootprintOfTheCurrentCanvas) {
	const daubwell::script::ParsedScript parsed = parse_script("canvas 40 30\ncanvas 20 10\n"
															   "blend 1 0 0 1 1 0 0\n"
															   "dab 10 5 30 3 0.4\n"
															   "stamped_stroke 4 2 -0.3 2.5 -3 8 15 2 22 9\n"
															   "scaled_stroke 2 3 0.2 1 1 0.5 9 8 1.5 18 3 0\n"
															   "span 1 2 3 1 0 0 2.5\n"
															   "stamped_scaled_stroke 3 3 0 2 2 2 1 12 3 0.5\n"
															   "stroke 2 2 0 5 5\n"
															   "end\n",
			{});
	ASSERT_FALSE(parsed.error) << parsed.error->message;
	const daubwell_tools::CanvasSize canvas{ 20, 10 };
	std::vector<daubwell_tools::Dab> dabs = { { 10, 5, 30, 3, 0.4 } };
	ASSERT_TRUE(daubwell_tools::append_stroke_dabs(
			{ { 0, 0, 4, 2, -0.3 }, { { -3, 8 }, { 15, 2 }, { 22, 9 } }, {}, 2.5 }, dabs));
	daubwell_tools::Footprint first(canvas);
	for (const daubwell_tools::Dab &dab : dabs) {
		first.add_dab(dab);
	}
	daubwell_tools::StrokeBuilder path(first, 2, 3, 0.2, 0.0);
	path.add_point(1, 1, 0.5);
	path.add_point(9, 8, 1.5);
	path.add_point(18, 3, 0);
	std::vector<double> expected;
	first.append_spans_in({ 0, 0, 20, 10 }, expected);
	const size_t first_footprint_fields = expected.size();
	expected.insert(expected.end(), { 1, 2, 3, 1, 0, 0, 2.5 });
	dabs.clear();
	ASSERT_TRUE(
			daubwell_tools::append_stroke_dabs({ { 0, 0, 3, 3, 0 }, { { 2, 2 }, { 12, 3 } }, { 1, 0.5 }, 2 }, dabs));
	dabs.push_back({ 5, 5, 2, 2, 0 }); // a path stroke of one point is its dab
	ASSERT_TRUE(daubwell_tools::append_footprint_spans(dabs, canvas, expected));
	const auto &call = std::get<daubwell::script::BlendCall>(parsed.steps.back());
	EXPECT_EQ(call.spans, expected);
	ASSERT_EQ(call.footprints.size(), 2u);
	EXPECT_TRUE(call.footprints[0].has_path_strokes);
	EXPECT_TRUE(call.footprints[1].has_path_strokes);
	// Which canvas matters: the first dab reaches beyond this one.
	std::vector<double> clipped;
	std::vector<double> unclipped;
	daubwell_tools::append_dab_spans({ 10, 5, 30, 3, 0.4 }, canvas, clipped);
	daubwell_tools::append_dab_spans({ 10, 5, 30, 3, 0.4 }, {}, unclipped);
	EXPECT_GT(unclipped.size(), clipped.size());
	EXPECT_GT(first_footprint_fields, clipped.size());
}

// Distance from p_point to the nearest point of the polyline.
double distance_to_polyline(const daubwell_tools::Point &p_point, const std::vector<daubwell_tools::Point> &p_line) {
	// Starting from the first point makes a line of one point work, for which the loop does not
	// run. The line must not be empty.
	double nearest = std::hypot(p_point.x - p_line.front().x, p_point.y - p_line.front().y);
	for (size_t i = 1; i < p_line.size(); ++i) {
		const double dx = p_line[i].x - p_line[i - 1].x;
		const double dy = p_line[i].y - p_line[i - 1].y;
		const double length2 = dx * dx + dy * dy;
		// The position of the point's projection on the segment, 0 at its start and 1 at its end,
		// then held to that range. For the segment from 0, 0 to 10, 0 and the point 13, 4 it is
		// 1.3, becomes 1, and the distance is that from 3, 4, which is 5. A segment of zero length
		// uses its start, which avoids dividing by zero.
		double along = length2 > 0.0
				? ((p_point.x - p_line[i - 1].x) * dx + (p_point.y - p_line[i - 1].y) * dy) / length2
				: 0.0;
		along = std::min(1.0, std::max(0.0, along));
		nearest = std::min(nearest,
				std::hypot(p_point.x - (p_line[i - 1].x + along * dx), p_point.y - (p_line[i - 1].y + along * dy)));
	}
	return nearest;
}

// A stroke painted in one call is even, stamped or as a path: no pixel near its path is left bare, while its outer
// edge stays ragged. The stamped dabs as records one dab after the other leave holes, which shows that the check
// bites.
TEST_F(RenderTest, StrokesInOneCallHaveNoInnerHolesAndARaggedEdge) {
	struct Case {
		const char *name;
		double radius;
		double spacing;
		std::vector<daubwell_tools::Point> polyline;
	};
	const Case cases[] = {
		{ "straight", 12, 2, { { 24, 40 }, { 176, 44 } } },
		{ "curved with sharp corners", 8, 4,
				{ { 20, 120 }, { 50, 80 }, { 70, 90 }, { 80, 130 }, { 120, 70 }, { 150, 128 }, { 180, 96 } } },
	};
	const daubwell_tools::CanvasSize canvas{ 200, 150 };
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		std::vector<daubwell_tools::Point> centres;
		ASSERT_TRUE(daubwell_tools::append_stroke_centres(c.polyline, c.spacing, centres));
		std::string path = "stroke " + std::to_string(c.radius) + " " + std::to_string(c.radius) + " 0";
		std::string stamped = "stamped_stroke " + std::to_string(c.radius) + " " + std::to_string(c.radius) + " 0 " +
				std::to_string(c.spacing);
		std::string one_after_another;
		for (const daubwell_tools::Point &point : c.polyline) {
			path += " " + std::to_string(point.x) + " " + std::to_string(point.y);
			stamped += " " + std::to_string(point.x) + " " + std::to_string(point.y);
		}
		for (const daubwell_tools::Point &centre : centres) {
			std::vector<double> records;
			daubwell_tools::append_dab_spans({ centre.x, centre.y, c.radius, c.radius, 0 }, canvas, records);
			for (size_t i = 0; i < records.size(); i += daubwell::SPAN_FIELDS) {
				one_after_another += "span";
				for (size_t f = 0; f < daubwell::SPAN_FIELDS; ++f) {
					char field[40];
					std::snprintf(field, sizeof(field), " %a", records[i + f]);
					one_after_another += field;
				}
				one_after_another += "\n";
			}
		}
		const std::string variants[] = { path + "\n", stamped + "\n", one_after_another };
		for (size_t variant = 0; variant < std::size(variants); ++variant) {
			const std::string &records = variants[variant];
			const bool partitioned = variant < 2;
			SCOPED_TRACE(records.substr(0, records.find(' ')));
			const std::string script = "canvas 200 150\nblend 0.1 0.2 0.6 1 1 77 0\n" + records + "end\n";
			const std::optional<Bytes> pixels = expect_render_matches_core(write_script(script), false);
			ASSERT_TRUE(pixels);
			size_t inner = 0, inner_bare = 0, edge = 0, edge_painted = 0;
			for (int64_t y = 0; y < canvas.height; ++y) {
				for (int64_t x = 0; x < canvas.width; ++x) {
					const bool painted = (*pixels)[size_t(y * canvas.width + x) * 4 + 3] != 0;
					const double distance =
							distance_to_polyline({ x + 0.5, y + 0.5 }, variant == 0 ? c.polyline : centres) / c.radius;
					if (distance <= 0.8) {
						inner++;
						inner_bare += painted ? 0 : 1;
					} else if (distance >= 0.93 && distance <= 1.1) {
						edge++;
						edge_painted += painted ? 1 : 0;
					}
				}
			}
			ASSERT_GT(inner, 1000u);
			if (partitioned) {
				EXPECT_EQ(inner_bare, 0u) << "of " << inner << " pixels within 0.8 radii of the path";
				EXPECT_GT(edge_painted, edge / 10) << "of " << edge << " pixels 0.93 to 1.1 radii from the path";
				EXPECT_LT(edge_painted, edge - edge / 10) << "of " << edge << " pixels 0.93 to 1.1 radii from the path";
			} else {
				EXPECT_GT(inner_bare, inner / 10) << "records one dab after the other were expected to leave holes";
			}
		}
	}
}

// One call of the pixel core on p_pixels, with fresh maps as the library's caches would give.
void walk_on_core(Bytes &r_pixels, int32_t p_width, int32_t p_height, const std::vector<double> &p_spans) {
	daubwell_tools::CoreCanvas core(p_width, p_height, 1);
	core.pixels = std::move(r_pixels);
	// The paint is not opaque and the seed is the same for each call, so pixels that are painted
	// again in a later call build up. The test below needs that to tell its two ways of painting
	// apart.
	const daubwell::BrushStroke stroke{ { 0.15f, 0.25f, 0.7f, 0.9f }, 0.7, 1234, false };
	daubwell::walk_span_records(core.view(), p_spans.data(), int64_t(p_spans.size()), stroke);
	r_pixels = std::move(core.pixels);
}

// A stroke painted a call per pointer move, each call first restoring its new dabs' region to the picture before
// the stroke and painting there every dab so far, gives the bytes of the whole stroke in one call. Painting only
// each move's own dabs does not, which shows that the check bites.
TEST(CallScript, StrokePaintedAMoveACallIsTheStrokeInOneCall) {
	constexpr int32_t width = 160;
	constexpr int32_t height = 100;
	Bytes before(size_t(width) * height * 4);
	for (size_t i = 0; i < before.size(); ++i) {
		// Varied bytes in all four channels make a region that was restored wrongly visible, which
		// a plain background would hide.
		before[i] = uint8_t(i * 7 % 251);
	}
	daubwell_tools::ScaledStroke stroke;
	stroke.shape = { 0, 0, 9, 6, 0.4 };
	stroke.spacing = 2.5;
	stroke.polyline = { { 10, 20 }, { 60, 80 }, { 90, 30 }, { 150, 70 }, { 120, 90 } };
	// One scale for each point of the polyline, so the two lists must stay the same length.
	stroke.radius_scales = { 0.4, 1.2, 0.8, 1.0, 0.3 };
	std::vector<daubwell_tools::Dab> dabs;
	ASSERT_TRUE(daubwell_tools::append_stroke_dabs(stroke, dabs));
	// Ensures enough moves for the check on calls below. Seven moves take 28 dabs, so 20 moves
	// take at most 56 + 21 = 77, and more than 80 dabs need at least 21.
	ASSERT_GT(dabs.size(), 80u);

	Bytes one_call = before;
	std::vector<double> spans;
	ASSERT_TRUE(daubwell_tools::append_footprint_spans(dabs, { width, height }, spans));
	walk_on_core(one_call, width, height, spans);

	// restored follows the full method and segments_only paints just the new dabs; both start from
	// the same picture and see the same moves.
	Bytes restored = before;
	Bytes segments_only = before;
	size_t calls = 0;
	for (size_t end = 0; end < dabs.size(); calls++) {
		const size_t first = end;
		// The sizes run 1, 2, up to 7 and start again, because calls is raised only after the loop
		// body. The minimum cuts the last move to the dabs that are left.
		end = std::min(dabs.size(), end + 1 + calls % 7); // moves of 1 to 7 dabs
		const std::vector<daubwell_tools::Dab> so_far(dabs.begin(), dabs.begin() + end);
		const std::vector<daubwell_tools::Dab> moved(dabs.begin() + first, dabs.begin() + end);
		// The region covers only this move's new dabs, whereas so_far holds all dabs from the
		// start. Outside the region the earlier calls' result stays as it is.
		const daubwell_tools::PixelRegion region = daubwell_tools::footprint_region(moved, { width, height });
		for (int32_t y = region.y; y < region.y + region.height; ++y) {
			// The copy takes the picture from before the stroke, not the current one. Without it
			// the earlier dabs in the region would be painted onto their own paint.
			const size_t start = (size_t(y) * width + region.x) * 4;
			std::copy(before.begin() + start, before.begin() + start + size_t(region.width) * 4,
					restored.begin() + start);
		}
		spans.clear();
		// Limits the records to the restored region. Records reaching outside it would paint a
		// second time over pixels that were not restored and so already hold their paint.
		ASSERT_TRUE(daubwell_tools::append_footprint_spans_in(so_far, region, spans));
		walk_on_core(restored, width, height, spans);
		spans.clear();
		ASSERT_TRUE(daubwell_tools::append_footprint_spans(moved, { width, height }, spans));
		walk_on_core(segments_only, width, height, spans);
	}
	EXPECT_GT(calls, 20u);
	EXPECT_TRUE(restored == one_call) << "restored segments differ from one call";
	// If this failed, painting the moves alone would give the same picture, and the equality above
	// would no longer show that restoring matters.
	EXPECT_FALSE(segments_only == one_call) << "segments painted alone were expected to build up at the joins";
}

#ifdef DAUBWELL_SCRIPT_GEN_PATH
// Random scripts change shape and seed between calls and carry NaN, infinite,
// huge and denormal fields: the library's cache upkeep must not show.
TEST_F(RenderTest, GeneratedScriptsRenderAsThePixelCoreComputes) {
	for (const char *seed : { "1", "2", "3" }) {
		// The generator writes the script to stdout, which run captures, and it is then saved to a
		// file so that the tool and the replay read the same text.
		const RunResult generated = run(DAUBWELL_SCRIPT_GEN_PATH, { seed, "30" });
		ASSERT_EQ(generated.exit_status, 0) << generated.err;
		// The seed in the name gives each generated script its own file in the test's folder.
		const fs::path script = write_script(generated.out, std::string("generated-") + seed + ".script");
		for (const bool ptrcall : { false, true }) {
			SCOPED_TRACE(std::string("seed ") + seed + (ptrcall ? " through ptrcall" : " through the Variant call"));
			expect_render_matches_core(script, ptrcall);
		}
	}
}
#endif

} // namespace
