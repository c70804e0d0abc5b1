#include "call_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include <daubwell_tools/dab_spans.h>
#include <daubwell_tools/footprint_spans.h>
#include <daubwell_tools/png_io.h>
#include <daubwell_tools/stroke_dabs.h>

namespace daubwell::script {

namespace {

using Fields = std::vector<std::string>;

// The separators of strtod's own leading-blank rule, so that no field starts
// with something the number parsers would silently skip.
bool is_blank(char p_char) {
	// A newline is not listed because parse_call_script has already cut the text there. Counting
	// '\r' as blank lets lines ending in CRLF read like the others.
	return p_char == ' ' || p_char == '\t' || p_char == '\r' || p_char == '\v' || p_char == '\f';
}

// Stops after MAX_LINE_FIELDS + 1 fields: a longer line is refused, and its fields would cost many times its bytes.
Fields split_fields(std::string_view p_line) {
	Fields fields;
	size_t position = 0;
	while (position < p_line.size() && fields.size() <= MAX_LINE_FIELDS) {
		if (is_blank(p_line[position])) {
			++position;
			continue;
		}
		size_t field_end = position;
		while (field_end < p_line.size() && !is_blank(p_line[field_end])) {
			++field_end;
		}
		fields.emplace_back(p_line.substr(position, field_end - position));
		position = field_end;
	}
	return fields;
}

// A field as a message shows it: scripts are untrusted text, so control bytes
// are escaped and long fields cut short.
std::string quoted(const std::string &p_field) {
	constexpr size_t SHOWN_BYTES = 40;
	std::string shown = "'";
	for (size_t i = 0; i < p_field.size() && i < SHOWN_BYTES; ++i) {
		const unsigned char byte = static_cast<unsigned char>(p_field[i]);
		if (byte < 0x20 || byte >= 0x7f) {
			// Room for the backslash, the x, two hex digits and the closing zero byte.
			char escape[5];
			std::snprintf(escape, sizeof(escape), "\\x%02x", byte);
			shown += escape;
		} else {
			shown += char(byte);
		}
	}
	// The cut counts bytes of the field, not of the escaped text, so 40 control bytes still show
	// as 160 characters.
	if (p_field.size() > SHOWN_BYTES) {
		shown += "...";
	}
	return shown + "'";
}

// Copies the bit pattern, where a cast would convert the number: 0x7fc00000 has to become a NaN,
// not 2143289344.0.
template <typename Float, typename Bits> Float bits_as(Bits p_bits) {
	static_assert(sizeof(Float) == sizeof(Bits));
	Float value;
	std::memcpy(&value, &p_bits, sizeof(value));
	return value;
}

// A NaN field ("nan" or "nan(CHARS)", any case, signed or not) as glibc's
// strtod and strtof read it, on every C library (MinGW's reads CHARS in hex
// and leaves the quiet bit clear): a quiet NaN of the field's sign whose low
// bits hold CHARS read as strtoull reads them with base 0, 0 where they are no
// such number. Nothing when the field is no NaN; false when it starts as one
// but is malformed.
template <typename Bits>
std::optional<bool> parse_nan_field(const std::string &p_field, int p_mantissa_bits, Bits &r_bits) {
	const size_t name = p_field[0] == '-' || p_field[0] == '+' ? 1 : 0;
	auto lower = [](char p_char) { return char(std::tolower(static_cast<unsigned char>(p_char))); };
	if (p_field.size() < name + 3 || lower(p_field[name]) != 'n' || lower(p_field[name + 1]) != 'a' ||
			lower(p_field[name + 2]) != 'n') {
		return std::nullopt;
	}
	const size_t rest = name + 3;
	Bits payload = 0;
	if (rest != p_field.size()) {
		// This also refuses a lone "nan(", whose last character is the opening bracket. Past this
		// test both brackets are there, so the length taken below cannot wrap.
		if (p_field[rest] != '(' || p_field.back() != ')') {
			return false;
		}
		const std::string chars = p_field.substr(rest + 1, p_field.size() - rest - 2);
		for (const char c : chars) {
			if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
				return false;
			}
		}
		char *end = nullptr;
		const unsigned long long value = std::strtoull(chars.c_str(), &end, 0);
		// The whole text must be a number: "nan(12z)" and "nan()" keep payload 0. The mask keeps
		// the payload below the quiet bit, so a large number cannot touch the exponent or the
		// sign.
		if (!chars.empty() && end == chars.c_str() + chars.size()) {
			payload = Bits(value) & ((Bits(1) << (p_mantissa_bits - 1)) - 1);
		}
	}
	constexpr int BITS = int(sizeof(Bits)) * 8;
	const Bits sign = p_field[0] == '-' ? Bits(1) << (BITS - 1) : 0;
	// Sets all exponent bits and the top mantissa bit. For a float, 0x7fffffff loses its low 22
	// bits and leaves 0x7fc00000, so "nan(5)" gives 0x7fc00005 and "-nan" gives 0xffc00000.
	const Bits quiet_nan = ~Bits(0) >> 1 >> (p_mantissa_bits - 1) << (p_mantissa_bits - 1);
	r_bits = sign | quiet_nan | payload;
	return true;
}

// Reads a command's operands in order; the first problem sticks and later
// reads yield zeros, so a handler reads everything and checks once.
class OperandReader {
public:
	// Keeps a reference, so the operands must outlive the reader.
	explicit OperandReader(const Fields &p_operands) : operands(p_operands) {}

	// Whatever strtof reads from the whole field, whatever errno says.
	float next_float(std::string_view p_what) {
		const std::string *field = next_field();
		if (field == nullptr) {
			return 0.0f;
		}
		uint32_t nan_bits = 0;
		// NaN spellings are settled before strtof sees the field; an empty optional means an
		// ordinary number, to be parsed below.
		if (const std::optional<bool> nan = parse_nan_field(*field, 23, nan_bits)) {
			return *nan ? bits_as<float>(nan_bits) : not_a_number<float>(p_what, *field);
		}
		char *end = nullptr;
		const float value = std::strtof(field->c_str(), &end);
		// Measured against the field's size, not its terminator, so a zero byte inside the field
		// is refused like any other trailing character.
		if (end != field->c_str() + field->size()) {
			return not_a_number<float>(p_what, *field);
		}
		return value;
	}

	// Whatever strtod reads from the whole field, whatever errno says: nan,
	// infinities, hex floats, denormals and overflow to infinity are values.
	double next_double(std::string_view p_what) {
		const std::string *field = next_field();
		if (field == nullptr) {
			return 0.0;
		}
		uint64_t nan_bits = 0;
		if (const std::optional<bool> nan = parse_nan_field(*field, 52, nan_bits)) {
			return *nan ? bits_as<double>(nan_bits) : not_a_number<double>(p_what, *field);
		}
		char *end = nullptr;
		const double value = std::strtod(field->c_str(), &end);
		if (end != field->c_str() + field->size()) {
			return not_a_number<double>(p_what, *field);
		}
		return value;
	}

	// A decimal integer from p_min to p_max.
	int64_t next_integer(std::string_view p_what, int64_t p_min, int64_t p_max) {
		const std::string *field = next_field();
		if (field == nullptr) {
			return 0;
		}
		char *end = nullptr;
		// strtoll sets errno on overflow but does not clear it on success, so an older ERANGE
		// would otherwise count against this field.
		errno = 0;
		const long long value = std::strtoll(field->c_str(), &end, 10);
		if (field->empty() || end != field->c_str() + field->size()) {
			fail(p_what, *field, "is not a decimal integer");
			return 0;
		}
		// The errno test matters when the range is the whole of int64, as for a seed: strtoll
		// answers an overflowing field with the nearest limit, which the two comparisons would
		// accept.
		if (errno == ERANGE || value < p_min || value > p_max) {
			char range[64];
			std::snprintf(range, sizeof(range), "is out of range %" PRId64 "..%" PRId64, p_min, p_max);
			fail(p_what, *field, range);
			return 0;
		}
		return int64_t(value);
	}

	bool failed() const { return !problem_text.empty(); }
	const std::string &problem() const { return problem_text; }

private:
	template <typename Float> Float not_a_number(std::string_view p_what, const std::string &p_field) {
		fail(p_what, p_field, "is not a number");
		return Float(0);
	}

	// Answers null after a failure, and also when the operands run out. Running out records no
	// problem, so handlers depend on the operand count having been checked beforehand.
	const std::string *next_field() {
		if (failed() || next_index >= operands.size()) {
			return nullptr;
		}
		return &operands[next_index++];
	}

	// Overwrites the text, yet the first problem stays: after it, next_field hands out no field
	// that could fail.
	void fail(std::string_view p_what, const std::string &p_field, std::string_view p_complaint) {
		problem_text = std::string(p_what) + " " + quoted(p_field) + " " + std::string(p_complaint);
	}

	const Fields &operands;
	size_t next_index = 0;
	std::string problem_text;
};

struct ParseState {
	const CanvasLimits &limits;
	const std::string &script_directory;
	const ScriptLimits &script_limits;
	std::vector<Step> steps;
	std::optional<BlendCall> open_call;
	std::optional<daubwell_tools::CanvasSize> canvas; // the current one, which dabs are clipped to
	// The open call's dabs and strokes since its last span or values command: one footprint, built as they come so
	// that a stroke's points are checked against the footprint they join.
	CallFootprint pending;
	std::optional<daubwell_tools::Footprint> pending_footprint;
	int64_t line = 0;
	// What the script holds so far, against script_limits.
	int64_t calls = 0;
	int64_t elements = 0;
	int64_t squares = 0;
	int64_t span_values = 0;
	int64_t picture_pixels = 0;
};

// Why p_more elements would take the script beyond its limit, or an empty string.
std::string element_problem(const ParseState &p_state, double p_more) {
	if (!((double)p_state.elements + p_more > (double)p_state.script_limits.max_elements)) {
		return {};
	}
	return "the script's dabs and strokes would make more than " + std::to_string(p_state.script_limits.max_elements) +
			" dabs, path points and pieces; paint with larger spacings, or in several scripts";
}

// Counts the squares an element or a new piece of a stroke reaches; answers why they take the script beyond its
// limit, or an empty string.
std::string count_squares(ParseState &r_state, const daubwell_tools::PixelRegion &p_region) {
	if (p_region.width <= 0 || p_region.height <= 0) {
		return {};
	}
	constexpr int32_t SIDE = daubwell_tools::FOOTPRINT_TILE;
	const int64_t across = (p_region.x + p_region.width - 1) / SIDE - p_region.x / SIDE + 1;
	const int64_t down = (p_region.y + p_region.height - 1) / SIDE - p_region.y / SIDE + 1;
	r_state.squares += across * down;
	if (r_state.squares <= r_state.script_limits.max_squares) {
		return {};
	}
	return "the script's dabs and strokes would cover more than " + std::to_string(r_state.script_limits.max_squares) +
			" squares of " + std::to_string(SIDE) + " x " + std::to_string(SIDE) +
			" pixels, counted once for each one that reaches them; paint with smaller or fewer dabs";
}

// Counts p_count more values of span records; answers why they take the script beyond its limit, or an empty string.
std::string count_span_values(ParseState &r_state, size_t p_count) {
	r_state.span_values += int64_t(p_count);
	if (r_state.span_values <= r_state.script_limits.max_span_records * daubwell_tools::SPAN_FIELDS) {
		return {};
	}
	return "the script's calls would hold more than " + std::to_string(r_state.script_limits.max_span_records) +
			" span records";
}

daubwell_tools::Footprint &pending_footprint(ParseState &r_state) {
	if (!r_state.pending_footprint) {
		r_state.pending_footprint.emplace(*r_state.canvas);
	}
	return *r_state.pending_footprint;
}

// The pending footprint becomes records, before anything else is added to the call, so that the records keep the
// script's order. Answers why the records take the script beyond its limit, or an empty string.
std::string flush_footprint(ParseState &r_state) {
	if (r_state.pending.elements.empty()) {
		return {};
	}
	std::vector<double> &spans = r_state.open_call->spans;
	const size_t earlier = spans.size();
	r_state.pending_footprint->append_spans_in(
			daubwell_tools::PixelRegion{ 0, 0, r_state.canvas->width, r_state.canvas->height }, spans);
	r_state.open_call->footprints.push_back(std::move(r_state.pending));
	r_state.pending = CallFootprint();
	r_state.pending_footprint.reset();
	return count_span_values(r_state, spans.size() - earlier);
}

// The dabs of a footprint without path strokes.
std::vector<daubwell_tools::Dab> footprint_dabs(const CallFootprint &p_footprint) {
	std::vector<daubwell_tools::Dab> dabs;
	for (const std::variant<daubwell_tools::Dab, PathStroke> &element : p_footprint.elements) {
		if (const auto *dab = std::get_if<daubwell_tools::Dab>(&element)) {
			dabs.push_back(*dab);
		}
	}
	return dabs;
}

// Each handler applies one command's operands and answers what is wrong with
// them, or an empty string.
using CommandHandler = std::string (*)(ParseState &r_state, const Fields &p_operands);

// One row of the command table. The operand text only feeds the usage message; the count function
// is what enforces it.
struct CommandRule {
	std::string_view name;
	std::string_view operands; // as a message shows them
	bool (*accepts_operand_count)(size_t p_count);
	CommandHandler handle;
};

std::string outside_call_problem(std::string_view p_command) {
	return std::string(p_command) + " outside a call: begin one with blend";
}

// Reads the open call's line, so it may only be used while a call is open.
std::string inside_call_problem(std::string_view p_command, const ParseState &p_state) {
	return std::string(p_command) + " inside the call begun on line " + std::to_string(p_state.open_call->line) +
			": end it first";
}

// What the engine would refuse about an image of this size, or an empty string.
std::string canvas_size_problem(
		std::string_view p_what, int64_t p_width, int64_t p_height, const CanvasLimits &p_limits) {
	// The sides are tested first, so the product is only formed from sides within their limits.
	if (p_width <= p_limits.max_width && p_height <= p_limits.max_height && p_width * p_height <= p_limits.max_pixels) {
		return {};
	}
	return std::string(p_what) + " " + std::to_string(p_width) + " x " + std::to_string(p_height) +
			" is larger than an image can be (" + std::to_string(p_limits.max_width) + " x " +
			std::to_string(p_limits.max_height) + " at most, and no more than " + std::to_string(p_limits.max_pixels) +
			" pixels)";
}

void begin_canvas(ParseState &r_state, NewCanvas &&r_canvas) {
	// A canvas replaced before any call is never painted or written: its picture need not be held.
	if (!r_state.steps.empty()) {
		if (const auto *unused = std::get_if<NewCanvas>(&r_state.steps.back())) {
			r_state.picture_pixels -= int64_t(unused->pixels.size() / 4);
			r_state.steps.pop_back();
		}
	}
	r_state.canvas = daubwell_tools::CanvasSize{ r_canvas.width, r_canvas.height };
	r_canvas.line = r_state.line;
	r_state.steps.emplace_back(std::move(r_canvas));
}

std::string handle_canvas(ParseState &r_state, const Fields &p_operands) {
	if (r_state.open_call) {
		return inside_call_problem("canvas", r_state);
	}
	OperandReader reader(p_operands);
	NewCanvas canvas;
	const int64_t width = reader.next_integer("canvas width", 1, r_state.limits.max_width);
	const int64_t height = reader.next_integer("canvas height", 1, r_state.limits.max_height);
	// With only W and H, fill keeps the value that NewCanvas starts with.
	if (p_operands.size() > 2) {
		for (uint8_t &channel : canvas.fill) {
			channel = uint8_t(reader.next_integer("canvas byte", 0, 255));
		}
	}
	if (reader.failed()) {
		return reader.problem();
	}
	// The reader has already held each side to its limit, so for this command only the pixel total
	// can still be too large.
	std::string problem = canvas_size_problem("canvas", width, height, r_state.limits);
	if (!problem.empty()) {
		return problem;
	}
	canvas.width = int32_t(width);
	canvas.height = int32_t(height);
	begin_canvas(r_state, std::move(canvas));
	return {};
}

std::string handle_load(ParseState &r_state, const Fields &p_operands) {
	if (r_state.open_call) {
		return inside_call_problem("load", r_state);
	}
	const std::string &path = p_operands.front();
	const bool relative = path.front() != '/';
	const std::string resolved =
			relative && !r_state.script_directory.empty() ? r_state.script_directory + "/" + path : path;
	daubwell_tools::RgbaImage image;
	std::string error;
	const int64_t pixels_left = r_state.script_limits.max_picture_pixels - r_state.picture_pixels;
	if (!daubwell_tools::read_png_file(resolved, image, error, std::min(pixels_left, daubwell_tools::MAX_PNG_PIXELS))) {
		std::string problem = "cannot load " + quoted(resolved) + ": " + error;
		if (pixels_left < daubwell_tools::MAX_PNG_PIXELS &&
				error.find(daubwell_tools::PNG_TOO_MANY_PIXELS) != std::string::npos) {
			problem += " (what is left of the " + std::to_string(r_state.script_limits.max_picture_pixels) +
					" pixels the pictures of a script may hold)";
		}
		return problem;
	}
	std::string problem = canvas_size_problem("the picture", image.width, image.height, r_state.limits);
	if (!problem.empty()) {
		return problem;
	}
	r_state.picture_pixels += int64_t(image.width) * image.height;
	NewCanvas canvas;
	canvas.width = image.width;
	canvas.height = image.height;
	canvas.pixels = std::move(image.pixels);
	begin_canvas(r_state, std::move(canvas));
	return {};
}

std::string handle_blend(ParseState &r_state, const Fields &p_operands) {
	if (r_state.open_call) {
		return inside_call_problem("blend", r_state);
	}
	if (!r_state.canvas) {
		return "blend before any canvas";
	}
	if (++r_state.calls > r_state.script_limits.max_calls) {
		return "the script makes more than " + std::to_string(r_state.script_limits.max_calls) + " calls";
	}
	static const char *const COMPONENT_NAMES[] = { "red", "green", "blue", "alpha" };
	OperandReader reader(p_operands);
	BlendCall call;
	for (size_t i = 0; i < call.color.size(); ++i) {
		call.color[i] = reader.next_float(COMPONENT_NAMES[i]);
	}
	call.opacity = reader.next_double("opacity");
	call.seed = reader.next_integer("seed", std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
	call.erase = reader.next_integer("erase", 0, 1) == 1;
	if (reader.failed()) {
		return reader.problem();
	}
	call.line = r_state.line;
	r_state.open_call = std::move(call);
	return {};
}

// Appends values of span records as the script gives them, after the records of the dabs and strokes before them.
std::string add_raw_values(ParseState &r_state, const double *p_first, const double *p_end) {
	std::string problem = flush_footprint(r_state);
	if (problem.empty()) {
		problem = count_span_values(r_state, size_t(p_end - p_first));
	}
	if (!problem.empty()) {
		return problem;
	}
	r_state.open_call->has_raw_records = true;
	r_state.open_call->spans.insert(r_state.open_call->spans.end(), p_first, p_end);
	return {};
}

std::string handle_span(ParseState &r_state, const Fields &p_operands) {
	if (!r_state.open_call) {
		return outside_call_problem("span");
	}
	static const char *const FIELD_NAMES[] = { "row", "x_first", "x_last", "quad_a", "quad_b", "quad_c", "center_x" };
	OperandReader reader(p_operands);
	double record[std::size(FIELD_NAMES)];
	for (size_t i = 0; i < std::size(FIELD_NAMES); ++i) {
		record[i] = reader.next_double(FIELD_NAMES[i]);
	}
	if (reader.failed()) {
		return reader.problem();
	}
	return add_raw_values(r_state, std::begin(record), std::end(record));
}

std::string handle_values(ParseState &r_state, const Fields &p_operands) {
	if (!r_state.open_call) {
		return outside_call_problem("values");
	}
	OperandReader reader(p_operands);
	std::vector<double> values(p_operands.size());
	for (double &value : values) {
		value = reader.next_double("value");
	}
	if (reader.failed()) {
		return reader.problem();
	}
	return add_raw_values(r_state, values.data(), values.data() + values.size());
}

// Reads a dab's shape; the centre is read by the caller.
void read_dab_shape(OperandReader &r_reader, daubwell_tools::Dab &r_dab) {
	// Each read takes the next operand, so these statements must keep the order RX RY ANGLE that
	// dab and stroke share.
	r_dab.radius_x = r_reader.next_double("radius x");
	r_dab.radius_y = r_reader.next_double("radius y");
	r_dab.angle = r_reader.next_double("angle");
}

// Adds a dab to the pending footprint, counted against the script's limits, which element_problem has let it pass.
std::string add_dab(ParseState &r_state, const daubwell_tools::Dab &p_dab) {
	r_state.elements += 1;
	r_state.pending.elements.emplace_back(p_dab);
	return count_squares(r_state, pending_footprint(r_state).add_dab(p_dab));
}

std::string handle_dab(ParseState &r_state, const Fields &p_operands) {
	if (!r_state.open_call) {
		return outside_call_problem("dab");
	}
	OperandReader reader(p_operands);
	daubwell_tools::Dab dab;
	dab.center_x = reader.next_double("centre x");
	dab.center_y = reader.next_double("centre y");
	read_dab_shape(reader, dab);
	if (reader.failed()) {
		return reader.problem();
	}
	if (const char *problem = daubwell_tools::validate_dab(dab)) {
		return problem;
	}
	std::string problem = element_problem(r_state, 1.0);
	if (!problem.empty()) {
		return problem;
	}
	return add_dab(r_state, dab);
}

// The most elements a stroke's point after p_from adds to its footprint: a path stroke's segment its pieces' slabs and
// points, a stamped stroke's a dab every MIN_STAMP_STEP pixels and one where it stands.
double point_elements_at_most(
		const PathStroke &p_stroke, const daubwell_tools::Point &p_from, const daubwell_tools::Point &p_to) {
	if (p_stroke.spacing == 0.0) {
		return 2.0 * daubwell_tools::MAX_SEGMENT_PIECES;
	}
	return daubwell_tools::stroke_length({ p_from, p_to }) / daubwell_tools::MIN_STAMP_STEP + 2.0;
}

constexpr size_t STROKE_SHAPE_OPERANDS = 3; // RX RY ANGLE, before a path stroke's points
constexpr size_t STAMPED_SHAPE_OPERANDS = 4; // RX RY ANGLE SPACING, before a stamped stroke's points

// stroke takes X Y pairs; scaled_stroke X Y PRESSURE triples. A line of their older form, a spacing before the
// points (now the stamped strokes'), has one operand more than whole points: it is refused, never misread.
// stamped_pen_stroke takes a share of the radius before its X Y PRESSURE triples: the stroke object's stamped dabs.
std::string read_path_stroke(ParseState &r_state, const Fields &p_operands, std::string_view p_command, bool p_scaled,
		bool p_stamped = false) {
	if (!r_state.open_call) {
		return outside_call_problem(p_command);
	}
	const size_t per_point = p_scaled ? 3 : 2;
	const size_t shape_operands = p_stamped ? STAMPED_SHAPE_OPERANDS : STROKE_SHAPE_OPERANDS;
	const size_t point_operands = p_operands.size() - shape_operands;
	if (point_operands % per_point != 0) {
		if (p_stamped) {
			return std::string(p_command) + " points come in X Y PRESSURE triples after RX RY ANGLE SHARE, but " +
					std::to_string(point_operands) + " numbers follow";
		}
		return std::string(p_command) +
				(p_scaled ? " points come in X Y PRESSURE triples after RX RY ANGLE, but "
						  : " points come in X Y pairs after RX RY ANGLE, but ") +
				std::to_string(point_operands) + " numbers follow; a stroke with a spacing is now " +
				(p_scaled ? "stamped_scaled_stroke RX RY ANGLE SPACING X1 Y1 S1 X2 Y2 S2 ..."
						  : "stamped_stroke RX RY ANGLE SPACING X1 Y1 X2 Y2 ...");
	}
	OperandReader reader(p_operands);
	PathStroke stroke;
	stroke.radius_x = reader.next_double("radius x");
	stroke.radius_y = reader.next_double("radius y");
	stroke.angle = reader.next_double("angle");
	if (p_stamped) {
		stroke.spacing = reader.next_double("spacing share");
	}
	stroke.points.resize(point_operands / per_point);
	for (daubwell_tools::Point &point : stroke.points) {
		point.x = reader.next_double("x");
		point.y = reader.next_double("y");
		stroke.pressures.push_back(p_scaled ? reader.next_double("pressure") : 1.0);
	}
	if (reader.failed()) {
		return reader.problem();
	}
	if (p_stamped && !(stroke.spacing > 0.0)) {
		return std::string(p_command) + "'s spacing share must be greater than 0";
	}
	if (const char *problem = daubwell_tools::validate_stroke_brush(
				stroke.radius_x, stroke.radius_y, stroke.angle, stroke.spacing)) {
		return problem;
	}
	daubwell_tools::Footprint &footprint = pending_footprint(r_state);
	daubwell_tools::StrokeBuilder builder(footprint, stroke.radius_x, stroke.radius_y, stroke.angle, stroke.spacing);
	for (size_t i = 0; i < stroke.points.size(); ++i) {
		const daubwell_tools::Point &point = stroke.points[i];
		if (const char *problem = builder.validate_point(point.x, point.y, stroke.pressures[i])) {
			return problem;
		}
		std::string problem =
				element_problem(r_state, i == 0 ? 1.0 : point_elements_at_most(stroke, stroke.points[i - 1], point));
		if (!problem.empty()) {
			return problem;
		}
		const size_t earlier = footprint.size();
		const daubwell_tools::PixelRegion reached = builder.add_point(point.x, point.y, stroke.pressures[i]);
		r_state.elements += int64_t(footprint.size() - earlier);
		problem = count_squares(r_state, reached);
		if (!problem.empty()) {
			return problem;
		}
	}
	r_state.pending.elements.emplace_back(std::move(stroke));
	r_state.pending.has_path_strokes = true;
	return {};
}

// stamped_stroke takes X Y pairs; stamped_scaled_stroke X Y SCALE triples, the scale of the radii at each point.
std::string read_stamped_stroke(
		ParseState &r_state, const Fields &p_operands, std::string_view p_command, bool p_scaled) {
	if (!r_state.open_call) {
		return outside_call_problem(p_command);
	}
	const size_t per_point = p_scaled ? 3 : 2;
	const size_t point_operands = p_operands.size() - STAMPED_SHAPE_OPERANDS;
	if (point_operands % per_point != 0) {
		return std::string(p_command) +
				(p_scaled ? " points come in X Y SCALE triples, but " : " points come in X Y pairs, but ") +
				std::to_string(point_operands) + (p_scaled ? " numbers are given" : " coordinates are given");
	}
	OperandReader reader(p_operands);
	daubwell_tools::ScaledStroke stroke;
	read_dab_shape(reader, stroke.shape);
	stroke.spacing = reader.next_double("spacing");
	stroke.polyline.resize(point_operands / per_point);
	for (daubwell_tools::Point &point : stroke.polyline) {
		point.x = reader.next_double("x");
		point.y = reader.next_double("y");
		if (p_scaled) {
			stroke.radius_scales.push_back(reader.next_double("radius scale"));
		}
	}
	if (reader.failed()) {
		return reader.problem();
	}
	if (const char *problem = daubwell_tools::validate_scaled_stroke(stroke)) {
		return problem;
	}
	std::string problem = element_problem(
			r_state, daubwell_tools::stroke_length(stroke.polyline) / stroke.spacing + double(stroke.polyline.size()));
	if (!problem.empty()) {
		return problem;
	}
	std::vector<daubwell_tools::Dab> dabs;
	daubwell_tools::append_stroke_dabs(stroke, dabs);
	for (const daubwell_tools::Dab &dab : dabs) {
		problem = add_dab(r_state, dab);
		if (!problem.empty()) {
			return problem;
		}
	}
	return {};
}

std::string handle_stroke(ParseState &r_state, const Fields &p_operands) {
	return read_path_stroke(r_state, p_operands, "stroke", false);
}

std::string handle_scaled_stroke(ParseState &r_state, const Fields &p_operands) {
	return read_path_stroke(r_state, p_operands, "scaled_stroke", true);
}

std::string handle_stamped_stroke(ParseState &r_state, const Fields &p_operands) {
	return read_stamped_stroke(r_state, p_operands, "stamped_stroke", false);
}

std::string handle_stamped_scaled_stroke(ParseState &r_state, const Fields &p_operands) {
	return read_stamped_stroke(r_state, p_operands, "stamped_scaled_stroke", true);
}

std::string handle_stamped_pen_stroke(ParseState &r_state, const Fields &p_operands) {
	return read_path_stroke(r_state, p_operands, "stamped_pen_stroke", true, true);
}

std::string handle_end(ParseState &r_state, const Fields &) {
	if (!r_state.open_call) {
		return outside_call_problem("end");
	}
	std::string problem = flush_footprint(r_state);
	if (!problem.empty()) {
		return problem;
	}
	r_state.steps.emplace_back(std::move(*r_state.open_call));
	r_state.open_call.reset();
	return {};
}

const CommandRule COMMAND_RULES[] = {
	{ "canvas", "W H [R G B A]", [](size_t p_count) { return p_count == 2 || p_count == 6; }, handle_canvas },
	{ "load", "PATH", [](size_t p_count) { return p_count == 1; }, handle_load },
	{ "blend", "R G B A OPACITY SEED ERASE", [](size_t p_count) { return p_count == 7; }, handle_blend },
	{ "span", "ROW X_FIRST X_LAST QUAD_A QUAD_B QUAD_C CENTER_X", [](size_t p_count) { return p_count == 7; },
			handle_span },
	{ "values", "V...", [](size_t p_count) { return p_count >= 1; }, handle_values },
	{ "dab", "CX CY RX RY ANGLE", [](size_t p_count) { return p_count == 5; }, handle_dab },
	{ "stroke", "RX RY ANGLE X1 Y1 [X Y ...]", [](size_t p_count) { return p_count >= STROKE_SHAPE_OPERANDS + 2; },
			handle_stroke },
	{ "scaled_stroke", "RX RY ANGLE X1 Y1 S1 [X Y S ...]",
			[](size_t p_count) { return p_count >= STROKE_SHAPE_OPERANDS + 3; }, handle_scaled_stroke },
	{ "stamped_stroke", "RX RY ANGLE SPACING X1 Y1 X2 Y2 [X Y ...]",
			[](size_t p_count) { return p_count >= STAMPED_SHAPE_OPERANDS + 4; }, handle_stamped_stroke },
	{ "stamped_scaled_stroke", "RX RY ANGLE SPACING X1 Y1 S1 X2 Y2 S2 [X Y S ...]",
			[](size_t p_count) { return p_count >= STAMPED_SHAPE_OPERANDS + 6; }, handle_stamped_scaled_stroke },
	{ "stamped_pen_stroke", "RX RY ANGLE SHARE X1 Y1 S1 [X Y S ...]",
			[](size_t p_count) { return p_count >= STAMPED_SHAPE_OPERANDS + 3; }, handle_stamped_pen_stroke },
	{ "end", "", [](size_t p_count) { return p_count == 0; }, handle_end },
};

const CommandRule *find_rule(const std::string &p_name) {
	for (const CommandRule &rule : COMMAND_RULES) {
		// The match is exact, so "Blend" is an unknown command.
		if (rule.name == p_name) {
			return &rule;
		}
	}
	return nullptr;
}

std::string apply_command(ParseState &r_state, const Fields &p_fields) {
	const CommandRule *rule = find_rule(p_fields.front());
	if (rule == nullptr) {
		return "unknown command " + quoted(p_fields.front());
	}
	const Fields operands(p_fields.begin() + 1, p_fields.end());
	if (!rule->accepts_operand_count(operands.size())) {
		std::string usage = std::string(rule->name);
		// Skipped for end, whose usage would otherwise finish with a stray blank.
		if (!rule->operands.empty()) {
			usage += " " + std::string(rule->operands);
		}
		return "wrong field count for " + std::string(rule->name) + ": expected '" + usage + "', got " +
				std::to_string(operands.size());
	}
	return rule->handle(r_state, operands);
}

} // namespace

std::string read_script_file(const std::string &p_path, std::string &r_text) {
	std::FILE *file = std::fopen(p_path.c_str(), "rb");
	if (file == nullptr) {
		return std::string("cannot read the script: ") + std::strerror(errno);
	}
	std::string text;
	char buffer[65536];
	size_t count;
	while (text.size() <= MAX_SCRIPT_BYTES && (count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
		text.append(buffer, count);
	}
	const bool failed = std::ferror(file) != 0;
	const int read_errno = errno;
	std::fclose(file);
	if (failed) {
		return std::string("cannot read the script: ") + std::strerror(read_errno);
	}
	if (text.size() > MAX_SCRIPT_BYTES) {
		return "the script is larger than " + std::to_string(MAX_SCRIPT_BYTES) + " bytes";
	}
	r_text = std::move(text);
	return {};
}

ParsedScript parse_call_script(std::string_view p_text, const CanvasLimits &p_limits,
		const std::string &p_script_directory, const ScriptLimits &p_script_limits) {
	ParseState state{ p_limits, p_script_directory, p_script_limits, {}, {}, {}, {}, {}, 0, 0, 0, 0, 0, 0 };
	ParsedScript parsed;
	size_t line_start = 0;
	while (line_start < p_text.size()) {
		size_t line_end = p_text.find('\n', line_start);
		if (line_end == std::string_view::npos) {
			line_end = p_text.size();
		}
		std::string_view line = p_text.substr(line_start, line_end - line_start);
		line_start = line_end + 1;
		++state.line;

		line = line.substr(0, line.find('#'));
		const Fields fields = split_fields(line);
		if (fields.empty()) {
			continue;
		}
		std::string problem = fields.size() > MAX_LINE_FIELDS ? "the line has more than " +
						std::to_string(MAX_LINE_FIELDS) + " fields; give its values in several commands"
															  : apply_command(state, fields);
		if (!problem.empty()) {
			parsed.error = Diagnostic{ state.line, std::move(problem) };
			return parsed;
		}
	}
	if (state.open_call) {
		parsed.error = Diagnostic{ state.open_call->line, "call begun here has no end" };
	} else if (!state.canvas) {
		parsed.error = Diagnostic{ std::max<int64_t>(state.line, 1), "the script makes no canvas" };
	} else {
		parsed.steps = std::move(state.steps);
	}
	return parsed;
}

void build_footprint(const CallFootprint &p_footprint, daubwell_tools::Footprint &r_footprint) {
	for (const std::variant<daubwell_tools::Dab, PathStroke> &element : p_footprint.elements) {
		if (const auto *dab = std::get_if<daubwell_tools::Dab>(&element)) {
			r_footprint.add_dab(*dab);
			continue;
		}
		const PathStroke &stroke = std::get<PathStroke>(element);
		daubwell_tools::StrokeBuilder builder(
				r_footprint, stroke.radius_x, stroke.radius_y, stroke.angle, stroke.spacing);
		for (size_t i = 0; i < stroke.points.size(); ++i) {
			builder.add_point(stroke.points[i].x, stroke.points[i].y, stroke.pressures[i]);
		}
	}
}

void append_footprint_tile_calls(const CallFootprint &p_footprint, const daubwell_tools::CanvasSize &p_canvas,
		int32_t p_tile_size, std::vector<daubwell_tools::TileCall> &r_calls) {
	if (!p_footprint.has_path_strokes) {
		const std::vector<daubwell_tools::Dab> dabs = footprint_dabs(p_footprint);
		daubwell_tools::append_tile_footprints(
				dabs, daubwell_tools::footprint_region(dabs, p_canvas), p_tile_size, r_calls);
		return;
	}
	daubwell_tools::Footprint footprint(p_canvas);
	build_footprint(p_footprint, footprint);
	daubwell_tools::append_tile_footprints(footprint, { 0, 0, p_canvas.width, p_canvas.height }, p_tile_size, r_calls);
}

std::vector<uint8_t> canvas_pixels(const NewCanvas &p_canvas) {
	// Loaded pictures carry their pixels. An empty list marks a canvas made by the canvas command,
	// which is filled below.
	if (!p_canvas.pixels.empty()) {
		return p_canvas.pixels;
	}
	// The sides are widened before multiplying, so the byte count is not computed in 32-bit int. A
	// 2 x 1 canvas gives 8 bytes, the fill written twice.
	std::vector<uint8_t> bytes(size_t(p_canvas.width) * size_t(p_canvas.height) * 4);
	for (size_t i = 0; i < bytes.size(); i += 4) {
		std::copy(p_canvas.fill.begin(), p_canvas.fill.end(), bytes.begin() + i);
	}
	return bytes;
}

std::string format_diagnostic(std::string_view p_script_name, const Diagnostic &p_diagnostic) {
	return std::string(p_script_name) + ":" + std::to_string(p_diagnostic.line) + ": " + p_diagnostic.message;
}

} // namespace daubwell::script
