#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daubwell_tools/core_canvas.h"
#include "pixel_lanes.h"
#include "span_batches.h"

namespace daubwell {
namespace {

using daubwell_tools::CoreCanvas;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A canvas of random bytes.
struct Canvas : CoreCanvas {
	Canvas(int32_t p_width, int32_t p_height, std::mt19937_64 &r_random) : CoreCanvas(p_width, p_height, 0) {
		for (uint8_t &byte : pixels) {
			byte = uint8_t(r_random());
		}
	}

	bool operator==(const Canvas &p_other) const {
		// Compares the bit patterns, so that NaN entries would count too.
		return pixels == p_other.pixels && visit_stamps == p_other.visit_stamps &&
				std::memcmp(grain_map.data(), p_other.grain_map.data(), grain_map.size() * 4) == 0 &&
				std::memcmp(jitter_map.data(), p_other.jitter_map.data(), jitter_map.size() * 4) == 0;
	}
};

double pick(std::mt19937_64 &r_random, std::initializer_list<double> p_values) {
	return p_values.begin()[r_random() % p_values.size()];
}

// Round and elliptic footprints, runs longer than a batch, overlaps, and
// the odd values a caller may pass.
std::vector<double> random_records(std::mt19937_64 &r_random, int32_t p_width, int32_t p_height) {
	std::uniform_real_distribution<double> unit(0.0, 1.0);
	std::vector<double> spans;
	const int record_count = int(r_random() % 200);
	for (int i = 0; i < record_count; ++i) {
		const double radius = pick(r_random, { 2.0, 9.5, 40.0, 300.0 }) * (0.5 + unit(r_random));
		const double center_x = unit(r_random) * p_width;
		const double row = r_random() % 8 == 0 ? pick(r_random, { -1.0, -0.7, NaN, 1e10 })
											   : std::floor(unit(r_random) * (p_height + 2)) - 1;
		const double x_first = pick(r_random, { center_x - radius * 1.2, -5.0, NaN, 0.0 });
		const double x_last = pick(r_random, { center_x + radius * 1.2, p_width + 7.0, 2147483648.0, x_first });
		const double quad_a = pick(r_random, { 1.0 / (radius * radius), 0.0, -1e-3, 1e-300, NaN, INF });
		const double quad_b = pick(r_random, { 0.0, unit(r_random) * 0.01 - 0.005, -INF });
		const double quad_c = pick(r_random, { unit(r_random) * 1.3, 1.244, 1.2432250213, 0.0, 2.0, -INF, NaN });
		spans.insert(spans.end(), { row, x_first, x_last, quad_a, quad_b, quad_c, center_x });
	}
	return spans;
}

// Each channel of a lane group's pixels holds the bytes byte..byte+WIDTH-1
// of its own (every byte in some lane of every channel), so that a wrong
// channel or lane shows; units_of and each build's units_of_channels give
// byte_to_unit. Inlined, as the next one, into the caller built for the
// lanes' instructions, whose steps take their vectors in its registers.
template <typename Lanes> [[gnu::always_inline]] inline void expect_units_of_every_byte_are_byte_to_unit() {
	typedef typename Lanes::Doubles Doubles;
	constexpr int32_t width = Lanes::WIDTH;
	for (int32_t byte = 0; byte < 256; byte += width) {
		uint8_t pixels[4 * width] = {};
		for (int32_t lane = 0; lane < width; ++lane) {
			for (int channel = 0; channel < 4; ++channel) {
				pixels[lane * 4 + channel] = uint8_t(byte + lane + 64 * channel);
			}
		}
		const typename Lanes::Words words = load_vector<typename Lanes::Words>(pixels);
		Doubles units[4];
		Lanes::units_of_channels(pixels, words, RED_BYTE, GREEN_BYTE, units[RED_BYTE], units[GREEN_BYTE]);
		Lanes::units_of_channels(pixels, words, BLUE_BYTE, ALPHA_BYTE, units[BLUE_BYTE], units[ALPHA_BYTE]);
		for (int channel = 0; channel < 4; ++channel) {
			const Doubles one_channel = units_of<Doubles>(pixels, channel);
			for (int32_t lane = 0; lane < width; ++lane) {
				const double expected = byte_to_unit(pixels[lane * 4 + channel]);
				ASSERT_EQ(one_channel[lane], expected) << int(pixels[lane * 4 + channel]) << " channel " << channel;
				ASSERT_EQ(units[channel][lane], expected) << int(pixels[lane * 4 + channel]) << " channel " << channel;
			}
		}
	}
}

// Values around every byte's rounding boundary, the clamps' ends, NaN and
// the infinities.
std::vector<double> unit_values() {
	std::vector<double> values = { NaN, -NaN, -INF, INF, -1.0, -0.5, -0.0, 0.0, 4.9e-324, 1e-45, 0.5, 1.0,
		std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 1.0000001, 255.0, 1e10, 3e38, 1e300, -1e300 };
	for (int byte = 0; byte <= 256; ++byte) {
		const double boundary = byte / 255.0;
		values.insert(values.end(),
				{ boundary, std::nextafter(boundary, 0.0), std::nextafter(boundary, 2.0),
						double(std::nextafter(float(boundary), 0.0f)), double(std::nextafter(float(boundary), 2.0f)) });
	}
	return values;
}

// A lane group's values, each channel's in a lane order of its own, so that
// a channel or lane mixed up shows.
template <typename Doubles>
void fill_channels(const std::vector<double> &p_values, size_t p_first, Doubles (&r_channels)[4]) {
	for (int channel = 0; channel < 4; ++channel) {
		for (size_t lane = 0; lane < sizeof(Doubles) / sizeof(double); ++lane) {
			r_channels[channel][lane] = p_values[(p_first + lane * 3 + size_t(channel) * 5) % p_values.size()];
		}
	}
}

// Each build's bytes of a lane group's values (the erase's alpha) against
// unit_to_byte: the clamps select as it does, NaN and the ends included, and
// every byte's rounding boundary lands on the same byte.
template <typename Lanes> [[gnu::always_inline]] inline void expect_bytes_of_units_match_unit_to_byte() {
	const std::vector<double> values = unit_values();
	for (size_t i = 0; i < values.size(); i += Lanes::WIDTH) {
		typename Lanes::Doubles channels[4];
		fill_channels(values, i, channels);
		const typename Lanes::Words bytes = Lanes::bytes_of_units(channels[0]);
		for (int32_t lane = 0; lane < Lanes::WIDTH; ++lane) {
			ASSERT_EQ(bytes[lane], unit_to_byte(channels[0][lane])) << channels[0][lane];
		}
	}
}

// Each build's words of a lane group's pixels from their channels' values,
// against unit_to_byte channel by channel.
template <typename Lanes> [[gnu::always_inline]] inline void expect_words_of_units_match_unit_to_byte() {
	constexpr int32_t width = Lanes::WIDTH;
	const std::vector<double> values = unit_values();
	for (size_t i = 0; i < values.size(); i += width) {
		typename Lanes::Doubles channels[4];
		fill_channels(values, i, channels);
		const typename Lanes::Words words = Lanes::words_of_units(channels[0], channels[1], channels[2], channels[3]);
		uint8_t pixels[4 * width];
		std::memcpy(pixels, &words, sizeof(pixels));
		for (int32_t lane = 0; lane < width; ++lane) {
			for (int channel = 0; channel < 4; ++channel) {
				ASSERT_EQ(pixels[lane * 4 + channel], unit_to_byte(channels[channel][lane])) << channels[channel][lane];
			}
		}
	}
}

// Runs a check of the lanes' steps with each build's Lanes that the
// processor has, in a caller built for its instructions.
#if DAUBWELL_HAS_AVX2_LANES
#define EXPECT_IN_EVERY_BUILD(CHECK)                                                                                   \
	CHECK<PortableLanes>();                                                                                            \
	if (__builtin_cpu_supports("avx2")) {                                                                              \
		[&]() __attribute__((target("avx2"))) {                                                                        \
			SCOPED_TRACE("AVX2");                                                                                      \
			CHECK<Avx2Lanes>();                                                                                        \
		}                                                                                                              \
		();                                                                                                            \
	}                                                                                                                  \
	if (has_avx512_walk()) {                                                                                           \
		[&]() __attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512dq"))) {                                     \
			SCOPED_TRACE("AVX-512");                                                                                   \
			CHECK<Avx512Lanes>();                                                                                      \
		}                                                                                                              \
		();                                                                                                            \
	}
#else
#define EXPECT_IN_EVERY_BUILD(CHECK) CHECK<PortableLanes>();
#endif

TEST(PixelLanes,
		UnitsOfEveryByteAreByteToUnitInEveryBuild){ EXPECT_IN_EVERY_BUILD(expect_units_of_every_byte_are_byte_to_unit) }

TEST(PixelLanes,
		BytesOfUnitsMatchUnitToByteInEveryBuild){ EXPECT_IN_EVERY_BUILD(expect_bytes_of_units_match_unit_to_byte) }

TEST(PixelLanes, WordsOfUnitsMatchUnitToByteInEveryBuild) {
	EXPECT_IN_EVERY_BUILD(expect_words_of_units_match_unit_to_byte)
}
#undef EXPECT_IN_EVERY_BUILD

// The canvases of one walk per build, kept side by side.
struct EveryBuild {
	Canvas reference;
	Canvas portable;
#if DAUBWELL_HAS_AVX2_WALK
	bool has_avx2 = __builtin_cpu_supports("avx2");
	bool has_avx512 = has_avx512_walk();
	Canvas avx2;
	Canvas avx512;
#endif

	explicit EveryBuild(const Canvas &p_canvas) :
		reference(p_canvas), portable(p_canvas)
#if DAUBWELL_HAS_AVX2_WALK
		,
		avx2(p_canvas), avx512(p_canvas)
#endif
	{
	}

	// A new seed resets the jitter, as the frame does.
	void forget_jitter() {
		for (Canvas *canvas : canvases()) {
			std::fill(canvas->jitter_map.begin(), canvas->jitter_map.end(), -1.0f);
		}
	}

	// One call on every canvas: the batched walk of each build against the
	// walk pixel by pixel, in pixels, both noise maps and the claims.
	void expect_same_call(const std::vector<double> &p_spans, const BrushStroke &p_stroke, const char *p_case) {
		for (Canvas *canvas : canvases()) {
			canvas->visit_generation += 1;
		}
		walk_kept_pixels(reference.view(), p_spans.data(), int64_t(p_spans.size()), p_stroke.opacity, p_stroke.seed,
				[&](uint8_t *r_pixel, double p_strength) {
					composite_pixel(r_pixel, p_strength, p_stroke.color, p_stroke.erase);
				});
		walk_span_records_portable(portable.view(), p_spans.data(), int64_t(p_spans.size()), p_stroke);
		ASSERT_TRUE(portable == reference) << p_case;
#if DAUBWELL_HAS_AVX2_WALK
		if (has_avx2) {
			walk_span_records_avx2(avx2.view(), p_spans.data(), int64_t(p_spans.size()), p_stroke);
			ASSERT_TRUE(avx2 == reference) << p_case;
		}
		if (has_avx512) {
			walk_span_records_avx512(avx512.view(), p_spans.data(), int64_t(p_spans.size()), p_stroke);
			ASSERT_TRUE(avx512 == reference) << p_case;
		}
#endif
	}

	std::vector<Canvas *> canvases() {
		return {
			&reference, &portable,
#if DAUBWELL_HAS_AVX2_WALK
					&avx2, &avx512,
#endif
		};
	}
};

// The batched walk, in every build this processor runs, against the walk
// pixel by pixel, over calls that keep and reset the maps as the frame does.
TEST(BatchedWalk, EveryBuildMatchesThePixelByPixelWalk) {
	std::mt19937_64 random(20261222);
	for (int canvas_index = 0; canvas_index < 6; ++canvas_index) {
		const int32_t width = int32_t(1 + random() % 700);
		const int32_t height = int32_t(1 + random() % 60);
		EveryBuild builds(Canvas(width, height, random));
		int64_t seed = 0;
		for (int call = 0; call < 30; ++call) {
			const std::vector<double> spans = random_records(random, width, height);
			const BrushStroke stroke{ { float(pick(random, { 0.2, 1.0, -1.0, 2.0 })), float(pick(random, { 0.0, 0.7 })),
											  float(pick(random, { 0.5, NaN })),
											  float(pick(random, { 1.0, 0.3, 0.0, -1.0 })) },
				pick(random, { 1.0, 0.4, 0.0, 2.5, -0.5, NaN }), seed, random() % 3 == 0 };
			if (random() % 4 == 0) {
				seed = int64_t(random());
				builds.forget_jitter();
			}
			const BrushStroke seeded{ stroke.color, stroke.opacity, seed, stroke.erase };
			const std::string name = "canvas " + std::to_string(canvas_index) + " call " + std::to_string(call);
			builds.expect_same_call(spans, seeded, name.c_str());
		}
	}
}

// Runs that stop or start inside a footprint, a pixel or more from its edge,
// near the end of the maps and away from it: the pixels just past such a run
// are near the brush, yet no record of the call claims them until a later
// one covers them.
TEST(BatchedWalk, RunsCutShortInsideAFootprintMatchThePixelByPixelWalk) {
	std::mt19937_64 random(7);
	EveryBuild builds(Canvas(40, 3, random));
	const BrushStroke stroke{ { 0.2f, 0.4f, 0.8f, 1.0f }, 1.0, 5, false };
	const double quad_a = 1.0 / (12.0 * 12.0);
	for (double row : { 0.0, 2.0 }) {
		for (int32_t cut = 0; cut < 40; ++cut) {
			// The run from the left edge to the cut, then the rest of the row.
			std::vector<double> spans = { row, 0.0, double(cut), quad_a, 0.0, 0.2, 20.5 };
			spans.insert(spans.end(), { row, double(cut + 1), 39.0, quad_a, 0.0, 0.2, 20.5 });
			const std::string name = "row " + std::to_string(int(row)) + " cut " + std::to_string(cut);
			builds.expect_same_call(spans, stroke, name.c_str());
			// One pixel alone, with the footprint on both sides of it.
			builds.expect_same_call({ row, double(cut), double(cut), quad_a, 0.0, 0.2, 20.5 }, stroke, name.c_str());
		}
	}
}

} // namespace
} // namespace daubwell
