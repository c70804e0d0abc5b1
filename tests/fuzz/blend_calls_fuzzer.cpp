// libFuzzer target: the built library, loaded through the stand-in engine,
// gets a run of blend_spans calls decoded from the fuzz input and must keep
// its promises whatever the arguments:
// - a refused call answers false and leaves the image as it was, and the
//   object afterwards behaves like a twin that never saw the call;
// - an accepted call changes no pixel outside the union of its clipped
//   records, and gives exactly the bytes of a replay on the engine-free pixel
//   core with fresh maps, in which no pixel is kept twice;
// - the same calls on a fresh object and fresh images give the same bytes;
// - the walk build that DAUBWELL_WALK names (the processor's own where it is
//   unset), walking caches that see what the library's see, gives the
//   library's bytes: so each build the processor runs is fuzzed, whichever
//   the library takes;
// - once everything is dropped the engine holds no more memory or objects
//   than before.
// A broken promise aborts, so that libFuzzer keeps the input.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <daubwell_tools/core_canvas.h>
#include <standin_engine/engine.hpp>

#include "raster_caches.h"
#include "span_coverage.h"
#include "walk_choice.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t FORMAT_RGBA8 = 5;
constexpr int32_t FORMAT_COUNT = 17; // the stand-in's uncompressed formats, 0 to 16
constexpr int IMAGE_SLOTS = 3;
constexpr int MAX_CALLS = 12;
constexpr int MAX_RECORDS = 24;
constexpr int MAX_WIDE_WIDTH = 1100; // four batches of the walk and some

[[noreturn]] void fail(const char *p_what, int p_call) {
	std::fprintf(stderr, "broken promise in call %d: %s\n", p_call, p_what);
	std::abort();
}

// Reads the fuzz input front to back; past its end every read gives zeros, so
// any prefix of an input is an input too.
class InputReader {
public:
	InputReader(const uint8_t *p_data, size_t p_size) : data(p_data), size(p_size) {}

	bool exhausted() const { return position >= size; }
	uint8_t byte() { return position < size ? data[position++] : 0; }
	bool flag() { return byte() & 1; }
	template <typename T> T raw() {
		uint8_t bytes[sizeof(T)];
		for (uint8_t &b : bytes) {
			b = byte();
		}
		T value;
		std::memcpy(&value, bytes, sizeof(T));
		return value;
	}

private:
	const uint8_t *data;
	size_t size;
	size_t position = 0;
};

const double SPECIAL_DOUBLES[] = {
	std::numeric_limits<double>::quiet_NaN(),
	-std::numeric_limits<double>::quiet_NaN(),
	std::numeric_limits<double>::infinity(),
	-std::numeric_limits<double>::infinity(),
	std::numeric_limits<double>::max(),
	-std::numeric_limits<double>::max(),
	std::numeric_limits<double>::denorm_min(),
	-std::numeric_limits<double>::denorm_min(),
	std::numeric_limits<double>::min() / 3, // a denormal that is not the smallest
	2147483648.0,
	-2147483649.0,
	2147483647.0,
	-2147483648.0,
	2147483647.5,
	-0.7,
	-0.0,
	1e300,
	-1e300,
};
constexpr int SPECIAL_DOUBLE_COUNT = int(std::size(SPECIAL_DOUBLES));

const float SPECIAL_FLOATS[] = {
	std::numeric_limits<float>::quiet_NaN(),
	std::numeric_limits<float>::infinity(),
	-std::numeric_limits<float>::infinity(),
	std::numeric_limits<float>::max(),
	std::numeric_limits<float>::denorm_min(),
	-1.0f,
	2.0f,
	0.0f,
	1.0f,
};
constexpr int SPECIAL_FLOAT_COUNT = int(std::size(SPECIAL_FLOATS));

const int64_t SPECIAL_SEEDS[] = {
	std::numeric_limits<int64_t>::min(),
	std::numeric_limits<int64_t>::max(),
	-1,
	0,
	19,
};
constexpr int SPECIAL_SEED_COUNT = int(std::size(SPECIAL_SEEDS));

// A double that is hostile about one time in four: a special value, a raw bit
// pattern, or else p_plausible of the next byte.
template <typename Plausible> double fuzz_double(InputReader &p_input, Plausible &&p_plausible) {
	const uint8_t selector = p_input.byte();
	if (selector < SPECIAL_DOUBLE_COUNT) {
		return SPECIAL_DOUBLES[selector];
	}
	if (selector < 64) {
		return p_input.raw<double>();
	}
	return p_plausible(p_input.byte());
}

float fuzz_float(InputReader &p_input) {
	const uint8_t selector = p_input.byte();
	if (selector < SPECIAL_FLOAT_COUNT) {
		return SPECIAL_FLOATS[selector];
	}
	if (selector < 40) {
		return p_input.raw<float>();
	}
	return float(p_input.byte()) / 255.0f;
}

int64_t fuzz_seed(InputReader &p_input) {
	const uint8_t selector = p_input.byte();
	if (selector < SPECIAL_SEED_COUNT) {
		return SPECIAL_SEEDS[selector];
	}
	if (selector < 128) {
		return selector % 4; // a few seeds, so that calls share and switch them
	}
	return p_input.raw<int64_t>();
}

// A place among p_places from a byte: the byte itself where it can name
// every place, else spread over them all, the first and the last included.
int place_of_byte(uint8_t p_byte, int p_places) {
	return p_places <= 256 ? p_byte % p_places : p_byte * (p_places - 1) / 255;
}

// A span field near the canvas of p_width x p_height, or a hostile one.
double fuzz_span_field(InputReader &p_input, int p_field, int32_t p_width, int32_t p_height) {
	return fuzz_double(p_input, [p_field, p_width, p_height](uint8_t p_byte) {
		switch (p_field) {
			case 0: // row, a little beyond the canvas on both sides, sometimes fractional
				return double(int(p_byte % (p_height + 4)) - 2) + (p_byte & 0x80 ? 0.5 : 0.0);
			case 1:
			case 2: // columns
				return double(place_of_byte(p_byte, p_width + 6) - 3);
			case 3: // quad_a: 1 / radius^2 for radii of about 1.4 and up
				return p_byte / 512.0;
			case 4: // quad_b
				return (int(p_byte) - 128) / 1024.0;
			case 5: // quad_c, inside and beyond the edge
				return p_byte / 160.0;
			default: // center_x
				return double(place_of_byte(p_byte, p_width + 4) - 2) + 0.25;
		}
	});
}

struct ImageSpec {
	int32_t width = 1;
	int32_t height = 1;
	int32_t format = FORMAT_RGBA8;
	bool mipmaps = false;
	uint8_t fill_seed = 0; // pixel bytes are a function of it, so twins get equal images
};

// What the call passes as "image".
enum class ImageArgument {
	SLOT_IMAGE,
	NIL, // no object
	PLAIN_REF_COUNTED, // an object that is not an Image
	RESOURCE,
	RASTER_ITSELF,
};
constexpr int HOSTILE_IMAGE_ARGUMENTS = 4;

// How the arguments travel beyond their values (Variant path only).
enum class CallShape {
	EXACT,
	EXTRA_ARGUMENT, // a seventh argument, which must be ignored
	FEWER_ARGUMENTS, // outside the contract: must be refused before the method
	MISTYPED_ARGUMENT, // likewise
};

struct CallPlan {
	int slot = 0;
	std::optional<ImageSpec> new_image; // replaces the slot's image before the call
	ImageArgument image_argument = ImageArgument::SLOT_IMAGE;
	CallShape shape = CallShape::EXACT;
	int shape_position = 0; // the argument count, or the position of the mistyped one
	int mistyped_pick = 0;

	bool pointer_path = false;
	std::optional<int64_t> fake_data_length; // get_data answers this many bytes
	std::vector<double> spans;
	standin::ColorValue color;
	double opacity = 1.0;
	int64_t seed = 0;
	uint8_t erase_byte = 0; // erases when not 0; the pointer path passes the byte itself
};

ImageSpec decode_image_spec(InputReader &p_input) {
	ImageSpec spec;
	const uint8_t shape = p_input.byte();
	// Mostly small squares and oblongs; now and then a thin strip, or rows
	// of several batches of the walk (256 pixels each).
	if (shape < 16) {
		spec.width = 1 + p_input.byte() % 96;
		spec.height = 1;
	} else if (shape < 32) {
		spec.width = 1;
		spec.height = 1 + p_input.byte() % 96;
	} else if (shape < 48) {
		spec.width = 1 + p_input.raw<uint16_t>() % MAX_WIDE_WIDTH;
		spec.height = 1 + p_input.byte() % 8;
	} else {
		spec.width = 1 + p_input.byte() % 24;
		spec.height = 1 + p_input.byte() % 24;
	}
	const uint8_t kind = p_input.byte();
	spec.format = kind < 200 ? FORMAT_RGBA8 : kind % FORMAT_COUNT;
	spec.mipmaps = p_input.byte() >= 224;
	spec.fill_seed = p_input.byte();
	return spec;
}

std::vector<CallPlan> decode_plans(InputReader &p_input) {
	std::vector<CallPlan> plans;
	ImageSpec slot_specs[IMAGE_SLOTS];
	bool slot_filled[IMAGE_SLOTS] = {};
	while (!p_input.exhausted() && int(plans.size()) < MAX_CALLS) {
		CallPlan plan;
		const uint8_t header = p_input.byte();
		plan.slot = header % IMAGE_SLOTS;
		if (!slot_filled[plan.slot] || (header & 0x08)) {
			plan.new_image = decode_image_spec(p_input);
			slot_specs[plan.slot] = *plan.new_image;
			slot_filled[plan.slot] = true;
		}
		plan.pointer_path = header & 0x10;
		const uint8_t oddity = p_input.byte();
		if (oddity >= 232) {
			// Hostile image arguments other than an empty one exist only on the
			// Variant path: the pointer path trusts the caller's types.
			plan.image_argument =
					plan.pointer_path ? ImageArgument::NIL : ImageArgument(1 + oddity % HOSTILE_IMAGE_ARGUMENTS);
		} else if (oddity >= 220) {
			plan.fake_data_length = int64_t(oddity % 3) - 1 + 4 * int64_t(p_input.byte());
		} else if (oddity >= 200 && !plan.pointer_path) {
			plan.shape = CallShape(1 + oddity % 3);
			plan.shape_position = p_input.byte() % 6;
			plan.mistyped_pick = p_input.byte();
		}

		const ImageSpec &spec = slot_specs[plan.slot];
		const uint8_t counts = p_input.byte();
		const int records = counts % (MAX_RECORDS + 1);
		// A spare value or a few one time in eight: an array that is no whole
		// number of records.
		const int spare_values = (counts & 0xe0) == 0xe0 ? 1 + p_input.byte() % 13 : 0;
		for (int i = 0; i < records * daubwell::SPAN_FIELDS + spare_values; ++i) {
			plan.spans.push_back(fuzz_span_field(p_input, i % daubwell::SPAN_FIELDS, spec.width, spec.height));
		}
		plan.color = { fuzz_float(p_input), fuzz_float(p_input), fuzz_float(p_input), fuzz_float(p_input) };
		plan.opacity = fuzz_double(p_input, [](uint8_t p_byte) { return p_byte / 200.0; });
		plan.seed = fuzz_seed(p_input);
		const uint8_t mode = p_input.byte();
		plan.erase_byte = mode & 1 ? mode : 0;
		plans.push_back(std::move(plan));
	}
	return plans;
}

// The pixel bytes of a spec, or empty when the engine refuses the image.
Bytes image_fill(standin::Engine &p_engine, const ImageSpec &p_spec) {
	// The engine knows each format's size; an image made without bytes tells it.
	const standin::ObjectRef probe = p_engine.new_image(p_spec.width, p_spec.height, p_spec.format, p_spec.mipmaps, {});
	Bytes bytes = standin::Engine::image_bytes(probe);
	uint32_t state = 0x9e3779b9u * (p_spec.fill_seed + 1u);
	for (size_t i = 0; i < bytes.size(); ++i) {
		state = state * 1664525u + 1013904223u;
		// A third of the seeds give runs of one pixel value, so alpha 0 and 255 come up often.
		bytes[i] = p_spec.fill_seed % 3 == 0 ? uint8_t((i % 4) * 85 * p_spec.fill_seed) : uint8_t(state >> 24);
	}
	return bytes;
}

// Column or row of a span field: truncated toward zero; NaN and whatever
// truncates beyond 32 bits is INT32_MIN. Written apart from the pixel core so
// that the footprint test does not share its faults.
int64_t field_position(double p_value) {
	const double truncated = std::trunc(p_value);
	if (!(truncated >= -2147483648.0 && truncated <= 2147483647.0)) {
		return std::numeric_limits<int32_t>::min();
	}
	return int64_t(truncated);
}

// Which pixels the records of a call may touch: each record's run on its row,
// clipped to the canvas.
std::vector<bool> clipped_footprint(const std::vector<double> &p_spans, int32_t p_width, int32_t p_height) {
	std::vector<bool> reached(size_t(p_width) * size_t(p_height), false);
	for (size_t i = 0; i + daubwell::SPAN_FIELDS <= p_spans.size(); i += daubwell::SPAN_FIELDS) {
		const int64_t row = field_position(p_spans[i]);
		if (row < 0 || row >= p_height) {
			continue;
		}
		const int64_t first = std::max<int64_t>(0, field_position(p_spans[i + 1]));
		const int64_t last = std::min<int64_t>(p_width - 1, field_position(p_spans[i + 2]));
		for (int64_t x = first; x <= last; ++x) {
			reached[size_t(row * p_width + x)] = true;
		}
	}
	return reached;
}

// The call replayed on the pixel core with fresh maps; fails when the walk
// keeps a pixel twice.
Bytes replay_on_core(const Bytes &p_pixels, int32_t p_width, int32_t p_height, const CallPlan &p_plan, int p_call) {
	daubwell_tools::CoreCanvas core(p_width, p_height, 1);
	core.pixels = p_pixels;
	Bytes &pixels = core.pixels;
	std::vector<uint8_t> kept_count(size_t(p_width) * size_t(p_height), 0);
	const daubwell::CoverageCanvas canvas = core.view();
	const daubwell::BrushColor color{ p_plan.color.r, p_plan.color.g, p_plan.color.b, p_plan.color.a };
	daubwell::walk_kept_pixels(canvas, p_plan.spans.data(), int64_t(p_plan.spans.size()), p_plan.opacity, p_plan.seed,
			[&](uint8_t *r_pixel, double p_strength) {
				const size_t index = size_t(r_pixel - pixels.data()) / 4;
				if (++kept_count[index] > 1) {
					fail("the pixel core kept a pixel twice in one call", p_call);
				}
				daubwell::composite_pixel(r_pixel, p_strength, color, p_plan.erase_byte != 0);
			});
	return pixels;
}

// A value of another Variant type than argument p_position declares. What a
// script naturally passes is not mistyped: nil or any object for the image
// (they give an empty reference), an integer for the opacity.
standin::Value mistyped_value(int p_position, int p_pick) {
	const standin::Value pool[] = { std::monostate(), true, int64_t(3), 0.5, standin::ColorValue{ 1, 1, 1, 1 },
		std::string("spans"), std::vector<double>(7, 0.0), Bytes(4, 0) };
	const size_t declared_index[] = { std::variant_size_v<standin::Value> - 1, 6, 4, 3, 2, 1 };
	for (int step = 0;; ++step) {
		const standin::Value &candidate = pool[size_t(p_pick + step) % std::size(pool)];
		const bool nil_image = p_position == 0 && std::holds_alternative<std::monostate>(candidate);
		const bool integer_opacity = p_position == 3 && std::holds_alternative<int64_t>(candidate);
		if (candidate.index() != declared_index[p_position] && !nil_image && !integer_opacity) {
			return candidate;
		}
	}
}

// One raster object with its images: the object under test, its twin, or a
// fresh one for the determinism pass.
class Painter {
public:
	explicit Painter(standin::Engine &p_engine) : engine(p_engine), raster(p_engine.instantiate("DaubwellRaster")) {
		if (raster.is_null()) {
			fail("DaubwellRaster could not be instantiated", -1);
		}
	}

	void set_image(int p_slot, const ImageSpec &p_spec) {
		images[p_slot] = engine.new_image(
				p_spec.width, p_spec.height, p_spec.format, p_spec.mipmaps, image_fill(engine, p_spec));
	}
	const standin::ObjectRef &image(int p_slot) const { return images[p_slot]; }

	// Makes the call; answers the engine's result value.
	standin::CallResult blend(const CallPlan &p_plan) {
		const standin::ObjectRef &target = images[p_plan.slot];
		if (p_plan.fake_data_length) {
			standin::Engine::image_fake_data_length(target, p_plan.fake_data_length);
		}
		standin::Value image_value;
		switch (p_plan.image_argument) {
			case ImageArgument::SLOT_IMAGE:
				image_value = target;
				break;
			case ImageArgument::NIL:
				image_value = p_plan.pointer_path ? standin::Value(standin::ObjectRef()) : standin::Value();
				break;

			case ImageArgument::PLAIN_REF_COUNTED:
				image_value = engine.instantiate("RefCounted");
				break;
			case ImageArgument::RESOURCE:
				image_value = engine.instantiate("Resource");
				break;
			case ImageArgument::RASTER_ITSELF:
				image_value = raster;
				break;
		}
		const standin::Value erase = p_plan.pointer_path ? standin::Value(int64_t(p_plan.erase_byte))
														 : standin::Value(p_plan.erase_byte != 0);
		std::vector<standin::Value> arguments{ image_value, p_plan.spans, p_plan.color, p_plan.opacity, p_plan.seed,
			erase };
		switch (p_plan.shape) {
			case CallShape::EXACT:
				break;
			case CallShape::EXTRA_ARGUMENT:
				arguments.emplace_back(std::string("ignored"));
				break;
			case CallShape::FEWER_ARGUMENTS:
				arguments.resize(size_t(p_plan.shape_position));
				break;
			case CallShape::MISTYPED_ARGUMENT:
				arguments[size_t(p_plan.shape_position)] = mistyped_value(p_plan.shape_position, p_plan.mistyped_pick);
				break;
		}
		standin::CallResult result = p_plan.pointer_path ? engine.ptrcall(raster, "blend_spans", arguments)
														 : engine.call(raster, "blend_spans", arguments);
		if (p_plan.fake_data_length) {
			standin::Engine::image_fake_data_length(target, std::nullopt);
		}
		return result;
	}

private:
	standin::Engine &engine;
	standin::ObjectRef raster;
	standin::ObjectRef images[IMAGE_SLOTS];
};

struct ImageState {
	int32_t width;
	int32_t height;
	int32_t format;
	bool mipmaps;
	int32_t references;
	Bytes bytes;
	bool operator==(const ImageState &p_other) const {
		return width == p_other.width && height == p_other.height && format == p_other.format &&
				mipmaps == p_other.mipmaps && references == p_other.references && bytes == p_other.bytes;
	}
};

ImageState image_state(const standin::ObjectRef &p_image) {
	return { standin::Engine::image_width(p_image), standin::Engine::image_height(p_image),
		standin::Engine::image_format(p_image), standin::Engine::image_has_mipmaps(p_image),
		standin::Engine::reference_count(p_image), standin::Engine::image_bytes(p_image) };
}

// The answer the library owes: refused arguments, or a get_data of the wrong
// length, answer false with nothing written; anything else is accepted.
enum class Expected {
	CALL_ERROR, // outside the contract: refused with a call error before the method
	REFUSED, // by the argument checks: the object must not change
	WRONG_DATA_LENGTH, // past the checks: the object changes, the image does not
	ACCEPTED,
};

Expected expected_outcome(const CallPlan &p_plan, const ImageState &p_image) {
	if (p_plan.shape == CallShape::FEWER_ARGUMENTS || p_plan.shape == CallShape::MISTYPED_ARGUMENT) {
		return Expected::CALL_ERROR;
	}

	if (p_plan.image_argument != ImageArgument::SLOT_IMAGE || p_image.format != FORMAT_RGBA8 || p_image.mipmaps ||
			p_plan.spans.size() % daubwell::SPAN_FIELDS != 0) {
		return Expected::REFUSED;
	}
	if (p_plan.fake_data_length && *p_plan.fake_data_length != int64_t(p_image.width) * int64_t(p_image.height) * 4) {
		return Expected::WRONG_DATA_LENGTH;
	}
	return Expected::ACCEPTED;
}

bool answered(const standin::CallResult &p_result, bool p_answer) {
	const bool *answer = std::get_if<bool>(&p_result.result);
	return p_result.error.error == GDEXTENSION_CALL_OK && answer && *answer == p_answer;
}

// Read once, before the first input: a name that no build here runs ends
// the fuzzer at once.
daubwell::WalkBuild chosen_walk_build() {
	static const daubwell::WalkBuild build = daubwell_bench::chosen_walk_build();
	return build;
}

standin::Engine &loaded_engine() {
	static std::unique_ptr<standin::Engine> engine = [] {
		auto made = std::make_unique<standin::Engine>();
		if (!made->load_extension(DAUBWELL_LIBRARY_PATH)) {
			std::fprintf(stderr, "cannot load %s: %s\n", DAUBWELL_LIBRARY_PATH, made->load_error().c_str());
			std::abort();
		}
		made->initialize_all_levels();
		return made;
	}();
	return *engine;
}

void begin_chosen_call(
		daubwell::RasterCaches &r_caches, const ImageState &p_image, const CallPlan &p_plan, int p_call) {
	if (!r_caches.begin_call(p_image.width, p_image.height, p_plan.seed)) {
		fail("the chosen build's caches had no memory for the call", p_call);
	}
}

// An accepted call on p_image's bytes through r_caches in the chosen walk build.
Bytes walk_in_chosen_build(
		daubwell::RasterCaches &r_caches, const ImageState &p_image, const CallPlan &p_plan, int p_call) {
	begin_chosen_call(r_caches, p_image, p_plan, p_call);
	Bytes pixels = p_image.bytes;
	if (!p_plan.spans.empty()) {
		const daubwell::BrushStroke stroke{ { p_plan.color.r, p_plan.color.g, p_plan.color.b, p_plan.color.a },
			p_plan.opacity, p_plan.seed, p_plan.erase_byte != 0 };
		r_caches.walk(pixels.data(), p_plan.spans.data(), int64_t(p_plan.spans.size()), stroke, chosen_walk_build());
	}
	return pixels;
}

// Every call on the object under test, checked, and the bytes each call left
// in its image, for the determinism pass.
std::vector<Bytes> run_checked(standin::Engine &p_engine, const std::vector<CallPlan> &p_plans) {
	Painter tested(p_engine);
	Painter twin(p_engine); // gets only the calls that may change an object
	// The tested object's caches, seen anew: they begin and walk its calls
	// as the library's do, in the chosen build.
	daubwell::RasterCaches chosen_caches;
	std::vector<Bytes> outputs;
	for (int call = 0; call < int(p_plans.size()); ++call) {
		const CallPlan &plan = p_plans[call];
		if (plan.new_image) {
			tested.set_image(plan.slot, *plan.new_image);
			twin.set_image(plan.slot, *plan.new_image);
		}
		const ImageState before = image_state(tested.image(plan.slot));
		const Expected expected = expected_outcome(plan, before);
		const standin::CallResult result = tested.blend(plan);
		const ImageState after = image_state(tested.image(plan.slot));

		if (expected == Expected::ACCEPTED) {
			if (!answered(result, true)) {
				fail("an acceptable call did not answer true", call);
			}
			if (after.width != before.width || after.height != before.height || after.format != before.format ||
					after.mipmaps || after.references != before.references) {
				fail("an accepted call changed the image's shape, format or references", call);
			}
			const std::vector<bool> footprint = clipped_footprint(plan.spans, before.width, before.height);
			for (size_t i = 0; i < after.bytes.size(); ++i) {
				if (after.bytes[i] != before.bytes[i] && !footprint[i / 4]) {
					fail("an accepted call changed a pixel outside its clipped records", call);
				}
			}
			if (after.bytes != replay_on_core(before.bytes, before.width, before.height, plan, call)) {
				fail("the library's bytes differ from the pixel core's with fresh maps", call);
			}
			if (walk_in_chosen_build(chosen_caches, before, plan, call) != after.bytes) {
				fail("the chosen walk build's bytes differ from the library's", call);
			}
		} else if (expected == Expected::WRONG_DATA_LENGTH) {
			// The library's caches begin the call before the image's bytes are fetched.
			begin_chosen_call(chosen_caches, before, plan, call);
		} else if (expected == Expected::CALL_ERROR) {
			if (result.error.error == GDEXTENSION_CALL_OK) {

				fail("a call outside the contract reached the method", call);
			}
		} else if (!answered(result, false)) {
			fail("a refused call did not answer false", call);
		}
		if (expected != Expected::ACCEPTED && !(after == before)) {
			fail("a refused call changed the image", call);
		}

		if (expected == Expected::ACCEPTED || expected == Expected::WRONG_DATA_LENGTH) {
			if (!answered(twin.blend(plan), expected == Expected::ACCEPTED)) {
				fail("the twin answered otherwise", call);
			}
		}
		for (int slot = 0; slot < IMAGE_SLOTS; ++slot) {
			if (standin::Engine::image_bytes(tested.image(slot)) != standin::Engine::image_bytes(twin.image(slot))) {
				fail("the object differs from its twin that never saw the refused calls", call);
			}
		}
		outputs.push_back(after.bytes);
	}
	return outputs;
}

void run_again_from_fresh(
		standin::Engine &p_engine, const std::vector<CallPlan> &p_plans, const std::vector<Bytes> &p_outputs) {
	Painter fresh(p_engine);
	for (int call = 0; call < int(p_plans.size()); ++call) {
		const CallPlan &plan = p_plans[call];
		if (plan.new_image) {
			fresh.set_image(plan.slot, *plan.new_image);
		}
		fresh.blend(plan);
		if (standin::Engine::image_bytes(fresh.image(plan.slot)) != p_outputs[call]) {
			fail("the same calls from fresh gave other bytes", call);
		}
	}
}

} // namespace

// Loads the library before the first input, so that its coverage counters
// are known from the start.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	chosen_walk_build();
	loaded_engine();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	standin::Engine &engine = loaded_engine();
	InputReader input(p_data, p_size);
	const std::vector<CallPlan> plans = decode_plans(input);

	const int64_t allocations_before = standin::Engine::live_allocations();
	const int64_t objects_before = standin::Engine::live_objects();
	run_again_from_fresh(engine, plans, run_checked(engine, plans));
	if (standin::Engine::live_allocations() != allocations_before) {
		fail("engine memory was left allocated after every object was dropped", -1);
	}
	if (standin::Engine::live_objects() != objects_before) {
		fail("engine objects were left alive after every reference was dropped", -1);
	}
	return 0;
}
