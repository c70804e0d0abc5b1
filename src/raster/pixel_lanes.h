// composite_pixel's rules on four pixels at once, for the batched walk. Lane k
// is pixel k; each lane takes composite_pixel's operations in its order and
// precision, and a clear is a select instead of a branch (the values that it
// discards are worked out anyway and cannot trap: exceptions stay masked).
// GCC vector types: one AVX instruction per operation where the caller is
// built for AVX2, two SSE2 or NEON instructions elsewhere.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#endif

#include "pixel_compositing.h"

namespace daubwell {

constexpr int32_t PIXEL_LANES = 4;

typedef double DoubleLanes __attribute__((vector_size(32)));
typedef float FloatLanes __attribute__((vector_size(16)));
typedef int32_t IntLanes __attribute__((vector_size(16)));
typedef int64_t LongLanes __attribute__((vector_size(32))); // what comparing DoubleLanes gives
typedef uint64_t BitLanes __attribute__((vector_size(32)));

// A pixel's four bytes as one 32-bit word, so that a lane group of pixels is
// one vector: the shift of each channel within the word.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int RED_SHIFT = 24, GREEN_SHIFT = 16, BLUE_SHIFT = 8, ALPHA_SHIFT = 0;
#else
constexpr int RED_SHIFT = 0, GREEN_SHIFT = 8, BLUE_SHIFT = 16, ALPHA_SHIFT = 24;
#endif

[[gnu::always_inline]] inline DoubleLanes splat(double p_value) {
	return DoubleLanes{ p_value, p_value, p_value, p_value };
}

// Lane groups of eight pixels, where the processor's vectors hold eight doubles.
typedef double WideDoubles __attribute__((vector_size(64)));
typedef float WideFloats __attribute__((vector_size(32)));
typedef int32_t WideWords __attribute__((vector_size(32)));
typedef uint64_t WideBits __attribute__((vector_size(64)));

// The 64-bit words of a lane group's doubles.
template <typename Doubles> struct LaneBits;
template <> struct LaneBits<DoubleLanes> { typedef BitLanes Type; };
template <> struct LaneBits<WideDoubles> { typedef WideBits Type; };

// p_value in every lane of a vector of any width.
template <typename Vector, typename Value> [[gnu::always_inline]] inline Vector splat_lanes(Value p_value) {
	Vector lanes;
	for (size_t lane = 0; lane < sizeof(Vector) / sizeof(Value); ++lane) {
		lanes[lane] = p_value;
	}
	return lanes;
}

// Conversions between four 32-bit and four 64-bit lanes, written lane by lane:
// GCC lowers __builtin_convertvector between them as two halves and a merge,
// but makes one instruction of this form.
[[gnu::always_inline]] inline DoubleLanes widen_lanes(FloatLanes p_lanes) {
	return DoubleLanes{ p_lanes[0], p_lanes[1], p_lanes[2], p_lanes[3] };
}

[[gnu::always_inline]] inline DoubleLanes widen_lanes(IntLanes p_lanes) {
	return DoubleLanes{ double(p_lanes[0]), double(p_lanes[1]), double(p_lanes[2]), double(p_lanes[3]) };
}

// Eight lanes widen in one instruction either way.
[[gnu::always_inline]] inline WideDoubles widen_lanes(WideFloats p_lanes) {
	return __builtin_convertvector(p_lanes, WideDoubles);
}

[[gnu::always_inline]] inline WideDoubles widen_lanes(WideWords p_lanes) {
	return __builtin_convertvector(p_lanes, WideDoubles);
}

// Compiler barriers that change no value and cost no instruction. Without
// them GCC works the lanes of a shuffled vector out again from its sources
// for each use, and moves a vector's lanes into index registers one by one,
// where one store and plain loads cost less.
template <typename Lanes> [[gnu::always_inline]] inline void keep_in_register(Lanes &r_lanes) {
#if defined(__x86_64__) || defined(__i386__)
	__asm__("" : "+x"(r_lanes));
#elif defined(__aarch64__)
	__asm__("" : "+w"(r_lanes));
#else
	(void)r_lanes; // wasm32: no vector registers to pin
#endif
}

template <typename Values> [[gnu::always_inline]] inline void keep_in_memory(Values &r_values) {
	__asm__("" : "+m"(r_values));
}

// The byte of each channel within a pixel's four bytes in memory.
constexpr int RED_BYTE = 0, GREEN_BYTE = 1, BLUE_BYTE = 2, ALPHA_BYTE = 3;

// byte_to_unit of one channel of PIXEL_LANES pixels, read from their bytes:
// each byte is loaded straight into an index, where taking it out of a
// vector of words would cost a move between register files per lane.
template <typename Doubles = DoubleLanes>
[[gnu::always_inline]] inline Doubles units_of(const uint8_t *p_pixels, int p_channel) {
	Doubles units;
	for (size_t lane = 0; lane < sizeof(Doubles) / sizeof(double); ++lane) {
		units[lane] = BYTE_UNIT_TABLE[p_pixels[lane * 4 + size_t(p_channel)]];
	}
	return units;
}

// unit_to_byte lane by lane: narrow, clamp to 0..1 in single precision, scale,
// truncate. A NaN fails the first comparison and becomes 0 there, which is
// where unit_to_byte's clamp and NaN rule together take it; -0 becomes +0,
// which scales and truncates to the same byte.
[[gnu::always_inline]] inline IntLanes unit_to_byte_lanes(DoubleLanes p_value) {
	const FloatLanes one = { 1.0f, 1.0f, 1.0f, 1.0f };
	const FloatLanes zero = {};
	const FloatLanes narrowed = __builtin_convertvector(p_value, FloatLanes);
#if defined(__SSE__)
	// The same selects as the two below, one instruction each.
	const FloatLanes non_negative = __builtin_ia32_maxps(narrowed, zero);
	const FloatLanes unit = __builtin_ia32_minps(non_negative, one);
#else
	const FloatLanes non_negative = narrowed > zero ? narrowed : zero;
	const FloatLanes unit = non_negative < one ? non_negative : one;
#endif
	return __builtin_convertvector(unit * BYTE_SCALE, IntLanes);
}

// A vector of the values at p_values, as many as it holds, and back.
template <typename Vector, typename Value> [[gnu::always_inline]] inline Vector load_vector(const Value *p_values) {
	Vector vector;
	std::memcpy(&vector, p_values, sizeof(vector));
	return vector;
}

template <typename Vector, typename Value>
[[gnu::always_inline]] inline void store_vector(Value *r_values, Vector p_vector) {
	std::memcpy(r_values, &p_vector, sizeof(p_vector));
}

[[gnu::always_inline]] inline IntLanes load_lanes(const int32_t *p_values) {
	return load_vector<IntLanes>(p_values);
}

[[gnu::always_inline]] inline DoubleLanes load_lanes(const double *p_values) {
	return load_vector<DoubleLanes>(p_values);
}

[[gnu::always_inline]] inline void store_lanes(int32_t *r_values, IntLanes p_lanes) {
	store_vector(r_values, p_lanes);
}

[[gnu::always_inline]] inline void store_lanes(double *r_values, DoubleLanes p_lanes) {
	store_vector(r_values, p_lanes);
}

// The steps of the compositing whose best instructions differ between
// builds: one struct per build with the same static functions, the
// compositing a template over them. Every form gives the same values.
struct PortableLanes {
	// Whether the record walk's claim and edge steps of eight pixels are
	// written as vectors: where a step takes two registers or more, GCC does
	// better from its loops pixel by pixel.
	static constexpr bool STEP_VECTORS = false;

	// The lane groups of the strength and the compositing: their pixels, and
	// their doubles, floats, words and comparison masks.
	static constexpr int32_t WIDTH = PIXEL_LANES;
	typedef DoubleLanes Doubles;
	typedef FloatLanes Floats;
	typedef IntLanes Words;
	typedef LongLanes Masks;

	// Whether any lane of a vector of flags, each all ones or zero, is set.
	template <typename Flags> [[gnu::always_inline]] static bool any_set(Flags p_flags) {
		uint64_t words[sizeof(Flags) / sizeof(uint64_t)];
		std::memcpy(words, &p_flags, sizeof(words));
		uint64_t any = 0;
		for (uint64_t word : words) {
			any |= word;
		}
		return any != 0;
	}

	// p_a < p_b, all ones or zero per lane. Compared a half at a time: GCC
	// compares four doubles one by one in scalar code where the target's
	// vectors hold two (SSE2, NEON).
	[[gnu::always_inline]] static LongLanes less(DoubleLanes p_a, DoubleLanes p_b) {
		typedef double HalfLanes __attribute__((vector_size(16)));
		typedef int64_t HalfMask __attribute__((vector_size(16)));
		const HalfLanes a_low = __builtin_shufflevector(p_a, p_a, 0, 1);
		const HalfLanes a_high = __builtin_shufflevector(p_a, p_a, 2, 3);
		const HalfLanes b_low = __builtin_shufflevector(p_b, p_b, 0, 1);
		const HalfLanes b_high = __builtin_shufflevector(p_b, p_b, 2, 3);
		const HalfMask low = a_low < b_low;
		const HalfMask high = a_high < b_high;
		return __builtin_shufflevector(low, high, 0, 1, 2, 3);
	}

	// p_if_set where a lane of p_mask (all ones or zero) is set, p_if_clear
	// elsewhere, by bit operations, which GCC splits into the target's halves.
	[[gnu::always_inline]] static DoubleLanes select(LongLanes p_mask, DoubleLanes p_if_set, DoubleLanes p_if_clear) {
		// Casts between vector types of one size keep the bits.
		return DoubleLanes((LongLanes(p_if_set) & p_mask) | (LongLanes(p_if_clear) & ~p_mask));
	}

	// p_if_odd where a lane of p_count is odd, p_if_even elsewhere.
	[[gnu::always_inline]] static DoubleLanes select_odd(
			BitLanes p_count, DoubleLanes p_if_odd, DoubleLanes p_if_even) {
		return select(LongLanes(BitLanes{} - (p_count & 1)), p_if_odd, p_if_even);
	}

	// p_value where it is above 0, else 0 (NaN included), as distance_form's clamp.
	[[gnu::always_inline]] static DoubleLanes positive_part(DoubleLanes p_value) {
		return select(less(splat(0.0), p_value), p_value, splat(0.0));
	}

	// clamp_unit lane by lane: the two selects that the minimum and maximum
	// instructions make, each with its operands in the order that lets a NaN
	// through, as clamp_unit does.
	[[gnu::always_inline]] static DoubleLanes clamp_unit(DoubleLanes p_value) {
		const DoubleLanes at_most_one = select(less(splat(1.0), p_value), splat(1.0), p_value);
		return select(less(at_most_one, splat(0.0)), splat(0.0), at_most_one);
	}

	// A comparison's all-ones or zero lanes, narrowed.
	[[gnu::always_inline]] static IntLanes narrow_mask(LongLanes p_mask) {
		return IntLanes{ int32_t(p_mask[0]), int32_t(p_mask[1]), int32_t(p_mask[2]), int32_t(p_mask[3]) };
	}

	// p_if_set where a lane of p_mask (all ones or zero) is set, p_if_clear elsewhere.
	[[gnu::always_inline]] static IntLanes select_words(IntLanes p_mask, IntLanes p_if_set, IntLanes p_if_clear) {
		return (p_if_set & p_mask) | (p_if_clear & ~p_mask);
	}

	// Four 32-bit values (Values: IntLanes or FloatLanes) to r_values: p_values
	// where a lane of p_mask (all ones or zero) is set, p_old (what r_values
	// holds) elsewhere.
	template <typename Values>
	[[gnu::always_inline]] static void store_where(void *r_values, IntLanes p_mask, Values p_values, Values p_old) {
		const IntLanes values = select_words(p_mask, IntLanes(p_values), IntLanes(p_old));
		std::memcpy(r_values, &values, sizeof(values));
	}

	// byte_to_unit of two channels of four pixels, from their bytes at p_pixels
	// (p_words holds the same bytes).
	[[gnu::always_inline]] static void units_of_channels(const uint8_t *p_pixels, IntLanes, int p_first_channel,
			int p_second_channel, DoubleLanes &r_first, DoubleLanes &r_second) {
		r_first = units_of(p_pixels, p_first_channel);
		r_second = units_of(p_pixels, p_second_channel);
	}

	// unit_to_byte of each lane.
	[[gnu::always_inline]] static IntLanes bytes_of_units(DoubleLanes p_value) { return unit_to_byte_lanes(p_value); }

	// The words of four pixels whose channels are unit_to_byte of these values.
	[[gnu::always_inline]] static IntLanes words_of_units(
			DoubleLanes p_red, DoubleLanes p_green, DoubleLanes p_blue, DoubleLanes p_alpha) {
		return (unit_to_byte_lanes(p_red) << RED_SHIFT) | (unit_to_byte_lanes(p_green) << GREEN_SHIFT) |
				(unit_to_byte_lanes(p_blue) << BLUE_SHIFT) | (unit_to_byte_lanes(p_alpha) << ALPHA_SHIFT);
	}
};

// GCC inlines these AVX2 steps into the AVX2 walk. Clang will not call them
// from the walk's templates, built for the baseline (their vector arguments
// would change the ABI), so there the AVX2 walk takes PortableLanes: the
// same values, in the instructions the compiler picks.
#if defined(__x86_64__) && !defined(__clang__)
#define DAUBWELL_HAS_AVX2_LANES 1
#endif

#if DAUBWELL_HAS_AVX2_LANES
// For functions built for AVX2 (walk_span_records_avx2), where GCC makes
// several instructions of each portable form. Not always_inline, which would
// make GCC fail on inlining them into the templates' own bodies, built for
// the baseline; once the templates are inlined into the AVX2 walk, it
// inlines these too.
#define DAUBWELL_AVX2_STEP [[gnu::target("avx2")]] inline
struct Avx2Lanes {
	static constexpr bool STEP_VECTORS = true;

	static constexpr int32_t WIDTH = PIXEL_LANES;
	typedef DoubleLanes Doubles;
	typedef FloatLanes Floats;
	typedef IntLanes Words;
	typedef LongLanes Masks;

	// The lanes' sign bits, which tell for flags that are all ones or zero:
	// one instruction, where GCC takes the portable form's words out of the
	// vector one by one (a test instruction instead made short runs slower).
	template <typename Flags> DAUBWELL_AVX2_STEP static bool any_set(Flags p_flags) {
		static_assert(sizeof(Flags) == 16 || sizeof(Flags) == 32, "a vector of 128 or 256 bits");
		if constexpr (sizeof(Flags) == 32) {
			return _mm256_movemask_ps(__m256(p_flags)) != 0;
		} else {
			return _mm_movemask_ps(__m128(p_flags)) != 0;
		}
	}

	DAUBWELL_AVX2_STEP static IntLanes narrow_mask(LongLanes p_mask) {
		const __m256i low_halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
		return IntLanes(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(__m256i(p_mask), low_halves)));
	}

	DAUBWELL_AVX2_STEP static LongLanes less(DoubleLanes p_a, DoubleLanes p_b) { return p_a < p_b; }

	DAUBWELL_AVX2_STEP static DoubleLanes select(LongLanes p_mask, DoubleLanes p_if_set, DoubleLanes p_if_clear) {
		return p_mask ? p_if_set : p_if_clear;
	}

	// Bit 0 moved to the sign, where the blend reads it.
	DAUBWELL_AVX2_STEP static DoubleLanes select_odd(BitLanes p_count, DoubleLanes p_if_odd, DoubleLanes p_if_even) {
		return LongLanes(p_count << 63) < 0 ? p_if_odd : p_if_even;
	}

	// p_value where it is above 0, else 0 (NaN included), as distance_form's
	// clamp: the maximum instruction's own rule with these operands.
	DAUBWELL_AVX2_STEP static DoubleLanes positive_part(DoubleLanes p_value) {
		return DoubleLanes(_mm256_max_pd(__m256d(p_value), _mm256_setzero_pd()));
	}

	// PortableLanes::clamp_unit's two selects are what the minimum and maximum
	// instructions do with these operand orders, NaN included.
	DAUBWELL_AVX2_STEP static DoubleLanes clamp_unit(DoubleLanes p_value) {
		const __m256d at_most_one = _mm256_min_pd(_mm256_set1_pd(1.0), __m256d(p_value));
		return DoubleLanes(_mm256_max_pd(_mm256_setzero_pd(), at_most_one));
	}

	// Takes each byte from p_if_set where p_mask's top bit is set.
	DAUBWELL_AVX2_STEP static IntLanes select_words(IntLanes p_mask, IntLanes p_if_set, IntLanes p_if_clear) {
		return IntLanes(_mm_blendv_epi8(__m128i(p_if_clear), __m128i(p_if_set), __m128i(p_mask)));
	}

	// Only the masked lanes are written: the others hold p_old already.
	template <typename Values>
	DAUBWELL_AVX2_STEP static void store_where(void *r_values, IntLanes p_mask, Values p_values, Values) {
		_mm_maskstore_epi32(static_cast<int *>(r_values), __m128i(p_mask), __m128i(p_values));
	}

	// byte_unit_quotient of two channels a vector of eight: the bytes of the
	// channels to floats, divided by 255 in single precision and widened,
	// which is exactly what BYTE_UNIT_TABLE holds.
	DAUBWELL_AVX2_STEP static void units_of_channels(const uint8_t *, IntLanes p_words, int p_first_channel,
			int p_second_channel, DoubleLanes &r_first, DoubleLanes &r_second) {
		const char none = char(0x80);
		const char a = char(p_first_channel);
		const char b = char(p_second_channel);
		// Each word's byte of a channel to the bottom of its lane, the rest zero.
		const __m256i channel_bytes = _mm256_setr_epi8(a, none, none, none, char(a + 4), none, none, none, char(a + 8),
				none, none, none, char(a + 12), none, none, none, b, none, none, none, char(b + 4), none, none, none,
				char(b + 8), none, none, none, char(b + 12), none, none, none);
		const __m256i words = _mm256_broadcastsi128_si256(__m128i(p_words));
		const __m256 bytes = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(words, channel_bytes));
		const __m256 units = _mm256_div_ps(bytes, _mm256_set1_ps(BYTE_SCALE));
		r_first = DoubleLanes(_mm256_cvtps_pd(_mm256_castps256_ps128(units)));
		r_second = DoubleLanes(_mm256_cvtps_pd(_mm256_extractf128_ps(units, 1)));
	}

	DAUBWELL_AVX2_STEP static IntLanes bytes_of_units(DoubleLanes p_value) { return unit_to_byte_lanes(p_value); }

	// unit_to_byte_lanes two channels a vector, its clamp after the scaling:
	// the product is the same wherever the value lies within 0 to 1, at
	// least 255 above, and negative below. So the minimum with 255 (which
	// lets a NaN through), the truncation (a NaN becomes INT32_MIN) and the
	// packs to bytes, which saturate below at 0, give unit_to_byte's bytes.
	DAUBWELL_AVX2_STEP static IntLanes words_of_units(
			DoubleLanes p_red, DoubleLanes p_green, DoubleLanes p_blue, DoubleLanes p_alpha) {
		const __m256 scale = _mm256_set1_ps(BYTE_SCALE);
		const __m256 red_green = _mm256_insertf128_ps(
				_mm256_castps128_ps256(_mm256_cvtpd_ps(__m256d(p_red))), _mm256_cvtpd_ps(__m256d(p_green)), 1);
		const __m256 blue_alpha = _mm256_insertf128_ps(
				_mm256_castps128_ps256(_mm256_cvtpd_ps(__m256d(p_blue))), _mm256_cvtpd_ps(__m256d(p_alpha)), 1);
		const __m256i red_green_bytes = _mm256_cvttps_epi32(_mm256_min_ps(scale, _mm256_mul_ps(red_green, scale)));
		const __m256i blue_alpha_bytes = _mm256_cvttps_epi32(_mm256_min_ps(scale, _mm256_mul_ps(blue_alpha, scale)));
		// Each 128-bit half packs on its own: red and blue, then green and alpha.
		const __m256i halves = _mm256_packus_epi32(red_green_bytes, blue_alpha_bytes);
		const __m128i channels = _mm_packus_epi16(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
		// The bytes by channel (red, blue, green, alpha) into each pixel's order.
		const __m128i pixel_order = _mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
		return IntLanes(_mm_shuffle_epi8(channels, pixel_order));
	}
};
#undef DAUBWELL_AVX2_STEP

// For walk_span_records_avx512, as DAUBWELL_AVX2_STEP is for the AVX2 walk.
#define DAUBWELL_AVX512_STEP [[gnu::target("avx2,avx512f,avx512vl,avx512bw,avx512dq")]] inline
// The AVX2 walk's steps, but the noise, the strength and the compositing in
// lane groups of eight pixels: AVX-512's vectors hold eight doubles, and its
// mask registers a group's comparisons. The same values as the other forms.
struct Avx512Lanes : Avx2Lanes {
	static constexpr int32_t WIDTH = 2 * PIXEL_LANES;
	typedef WideDoubles Doubles;
	typedef WideFloats Floats;
	typedef WideWords Words;
	typedef __mmask8 Masks;

	// Ordered and quiet, as the comparison operator: a NaN compares false.
	DAUBWELL_AVX512_STEP static __mmask8 less(WideDoubles p_a, WideDoubles p_b) {
		return _mm512_cmp_pd_mask(__m512d(p_a), __m512d(p_b), _CMP_LT_OQ);
	}

	static constexpr __mmask8 EIGHT_LANES = 0xFF;
	static constexpr __mmask16 SIXTEEN_LANES = 0xFFFF;

	DAUBWELL_AVX512_STEP static WideDoubles select(__mmask8 p_mask, WideDoubles p_if_set, WideDoubles p_if_clear) {
		return WideDoubles(_mm512_mask_blend_pd(p_mask, __m512d(p_if_clear), __m512d(p_if_set)));
	}

	// Bit 0 tested into a mask register, where the blend reads it.
	DAUBWELL_AVX512_STEP static WideDoubles select_odd(WideBits p_count, WideDoubles p_if_odd, WideDoubles p_if_even) {
		const __mmask8 odd = _mm512_test_epi64_mask(__m512i(p_count), _mm512_set1_epi64(1));
		return WideDoubles(_mm512_mask_blend_pd(odd, __m512d(p_if_even), __m512d(p_if_odd)));
	}

	// One mask register serves the doubles and the words of a group alike.
	DAUBWELL_AVX512_STEP static __mmask8 narrow_mask(__mmask8 p_mask) { return p_mask; }

	// Avx2Lanes::clamp_unit's instructions, eight lanes wide. Here and below
	// the 512-bit instructions come from their masked intrinsics with every
	// lane set, the same instruction as the unmasked ones, which GCC 12 warns
	// of (their merge operand is left undefined).
	DAUBWELL_AVX512_STEP static WideDoubles clamp_unit(WideDoubles p_value) {
		const __m512d zero = _mm512_setzero_pd();
		const __m512d at_most_one = _mm512_mask_min_pd(zero, EIGHT_LANES, _mm512_set1_pd(1.0), __m512d(p_value));
		return WideDoubles(_mm512_mask_max_pd(zero, EIGHT_LANES, zero, at_most_one));
	}

	DAUBWELL_AVX512_STEP static WideWords select_words(__mmask8 p_mask, WideWords p_if_set, WideWords p_if_clear) {
		return WideWords(_mm256_mask_blend_epi32(p_mask, __m256i(p_if_clear), __m256i(p_if_set)));
	}

	// Only the lanes whose flag (all ones or zero) is set are written.
	template <typename Values>
	DAUBWELL_AVX512_STEP static void store_where(void *r_values, WideWords p_mask, Values p_values, Values) {
		_mm256_mask_storeu_epi32(r_values, _mm256_movepi32_mask(__m256i(p_mask)), __m256i(p_values));
	}

	// Two channels of eight pixels, or their bytes. GCC's vector operations
	// where they make the instruction wanted: GCC 12 warns of its own
	// intrinsics of these conversions and moves between halves, as above.
	typedef float ChannelPairUnits __attribute__((vector_size(64)));
	typedef int32_t ChannelPairBytes __attribute__((vector_size(64)));

	// Avx2Lanes::units_of_channels on eight pixels: the words twice over, the
	// first channel's bytes taken from the low copy and the second's from the
	// high one, sixteen floats to a division.
	DAUBWELL_AVX512_STEP static void units_of_channels(const uint8_t *, WideWords p_words, int p_first_channel,
			int p_second_channel, WideDoubles &r_first, WideDoubles &r_second) {
		typedef long long Quads __attribute__((vector_size(32)));
		const char none = char(0x80);
		const char a = char(p_first_channel);
		const char b = char(p_second_channel);
		const Quads first_bytes = Quads(_mm256_broadcastsi128_si256(_mm_setr_epi8(a, none, none, none, char(a + 4),
				none, none, none, char(a + 8), none, none, none, char(a + 12), none, none, none)));
		const Quads second_bytes = Quads(_mm256_broadcastsi128_si256(_mm_setr_epi8(b, none, none, none, char(b + 4),
				none, none, none, char(b + 8), none, none, none, char(b + 12), none, none, none)));
		const __m512i channel_bytes =
				__m512i(__builtin_shufflevector(first_bytes, second_bytes, 0, 1, 2, 3, 4, 5, 6, 7));
		const __m512i words =
				__m512i(__builtin_shufflevector(p_words, p_words, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7));
		const ChannelPairBytes bytes = ChannelPairBytes(_mm512_shuffle_epi8(words, channel_bytes));
		const ChannelPairUnits units = __builtin_convertvector(bytes, ChannelPairUnits) / BYTE_SCALE;
		r_first = widen_lanes(WideFloats(__builtin_shufflevector(units, units, 0, 1, 2, 3, 4, 5, 6, 7)));
		r_second = widen_lanes(WideFloats(__builtin_shufflevector(units, units, 8, 9, 10, 11, 12, 13, 14, 15)));
	}

	// unit_to_byte_lanes's instructions, eight lanes wide.
	DAUBWELL_AVX512_STEP static WideWords bytes_of_units(WideDoubles p_value) {
		const __m256 narrowed = __m256(__builtin_convertvector(p_value, WideFloats));
		const __m256 unit = _mm256_min_ps(_mm256_max_ps(narrowed, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
		return WideWords(_mm256_cvttps_epi32(_mm256_mul_ps(unit, _mm256_set1_ps(BYTE_SCALE))));
	}

	// The scaling, clamp, truncation and maximum of words_of_units on both
	// channels' sixteen lanes.
	DAUBWELL_AVX512_STEP static ChannelPairBytes bytes_of_channel_pair(ChannelPairUnits p_units) {
		const __m512 scale = _mm512_set1_ps(BYTE_SCALE);
		const __m512i zero = _mm512_setzero_si512();
		const __m512 scaled =
				_mm512_mask_min_ps(_mm512_setzero_ps(), SIXTEEN_LANES, scale, __m512(p_units * BYTE_SCALE));
		return ChannelPairBytes(_mm512_mask_max_epi32(
				zero, SIXTEEN_LANES, _mm512_mask_cvttps_epi32(zero, SIXTEEN_LANES, scaled), zero));
	}

	// Avx2Lanes::words_of_units on eight pixels, its clamp after the scaling
	// as there; a NaN's truncation (INT32_MIN) and a negative product meet
	// the maximum with 0, and the channels' bytes go to their places in
	// each word by shifts.
	DAUBWELL_AVX512_STEP static WideWords words_of_units(
			WideDoubles p_red, WideDoubles p_green, WideDoubles p_blue, WideDoubles p_alpha) {
		const ChannelPairUnits red_green = __builtin_shufflevector(__builtin_convertvector(p_red, WideFloats),
				__builtin_convertvector(p_green, WideFloats), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
		const ChannelPairUnits blue_alpha = __builtin_shufflevector(__builtin_convertvector(p_blue, WideFloats),
				__builtin_convertvector(p_alpha, WideFloats), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
		const ChannelPairBytes red_green_bytes = bytes_of_channel_pair(red_green);
		const ChannelPairBytes blue_alpha_bytes = bytes_of_channel_pair(blue_alpha);
		const WideWords red = __builtin_shufflevector(red_green_bytes, red_green_bytes, 0, 1, 2, 3, 4, 5, 6, 7);
		const WideWords green = __builtin_shufflevector(red_green_bytes, red_green_bytes, 8, 9, 10, 11, 12, 13, 14, 15);
		const WideWords blue = __builtin_shufflevector(blue_alpha_bytes, blue_alpha_bytes, 0, 1, 2, 3, 4, 5, 6, 7);
		const WideWords alpha =
				__builtin_shufflevector(blue_alpha_bytes, blue_alpha_bytes, 8, 9, 10, 11, 12, 13, 14, 15);
		return (red << RED_SHIFT) | (green << GREEN_SHIFT) | (blue << BLUE_SHIFT) | (alpha << ALPHA_SHIFT);
	}
};
#undef DAUBWELL_AVX512_STEP
// The steps of the AVX2 and AVX-512 walks.
typedef Avx2Lanes Avx2WalkLanes;
typedef Avx512Lanes Avx512WalkLanes;
#else
typedef PortableLanes Avx2WalkLanes;
typedef PortableLanes Avx512WalkLanes;
#endif

// The brush colour's components widened and in every lane, once a call
// (Doubles: a lane group's doubles).
template <typename Doubles> struct BrushLanes {
	Doubles r;
	Doubles g;
	Doubles b;
	Doubles a;

	explicit BrushLanes(const BrushColor &p_color) :
		r(splat_lanes<Doubles>(double(p_color.r))), g(splat_lanes<Doubles>(double(p_color.g))),
		b(splat_lanes<Doubles>(double(p_color.b))), a(splat_lanes<Doubles>(double(p_color.a))) {}
};

// The group's new words where a lane is kept (transparent white where it is
// cleared); a lane that is not kept keeps its word.
template <typename Lanes>
[[gnu::always_inline]] inline void store_group(uint8_t *r_pixels, typename Lanes::Words p_old_words,
		typename Lanes::Words p_kept, typename Lanes::Masks p_cleared, typename Lanes::Words p_mixed) {
	typedef typename Lanes::Words Words;
	const int32_t white_word = (255 << RED_SHIFT) | (255 << GREEN_SHIFT) | (255 << BLUE_SHIFT);
	const Words new_words = Lanes::select_words(Lanes::narrow_mask(p_cleared), splat_lanes<Words>(white_word), p_mixed);
	Lanes::store_where(r_pixels, p_kept, new_words, p_old_words);
}

// composite_pixel in erase mode on the kept ones of a lane group's pixels
// (p_kept all ones in their lanes, zero in the others).
template <typename Lanes>
[[gnu::always_inline]] inline void erase_group(
		uint8_t *r_pixels, typename Lanes::Doubles p_strength, typename Lanes::Words p_kept) {
	typedef typename Lanes::Doubles Doubles;
	typedef typename Lanes::Words Words;
	const Words words = load_vector<Words>(r_pixels);
	const Doubles dst_alpha = units_of<Doubles>(r_pixels, ALPHA_BYTE);
	const Doubles remaining_alpha = (1.0 - Lanes::clamp_unit(p_strength)) * dst_alpha;
	const typename Lanes::Masks cleared = Lanes::less(remaining_alpha, splat_lanes<Doubles>(ERASE_CLEAR_THRESHOLD));
	const Words colour = words & ~splat_lanes<Words>(int32_t(255 << ALPHA_SHIFT));
	store_group<Lanes>(
			r_pixels, words, p_kept, cleared, colour | (Lanes::bytes_of_units(remaining_alpha) << ALPHA_SHIFT));
}

// The new unit of one colour channel, from its old units and the channel's
// brush component.
template <typename Doubles>
[[gnu::always_inline]] inline Doubles painted_channel(
		Doubles p_units, Doubles p_component, Doubles p_src_alpha, Doubles p_dst_weight, Doubles p_out_alpha) {
	return (p_units * p_dst_weight + p_component * p_src_alpha) / p_out_alpha;
}

// composite_pixel in paint mode on the kept ones of a lane group's pixels
// (p_kept as erase_group's).
template <typename Lanes>
[[gnu::always_inline]] inline void paint_group(uint8_t *r_pixels, typename Lanes::Doubles p_strength,
		typename Lanes::Words p_kept, const BrushLanes<typename Lanes::Doubles> &p_brush) {
	typedef typename Lanes::Doubles Doubles;
	const typename Lanes::Words words = load_vector<typename Lanes::Words>(r_pixels);
	Doubles red_units;
	Doubles green_units;
	Doubles blue_units;
	Doubles dst_alpha;
	Lanes::units_of_channels(r_pixels, words, RED_BYTE, GREEN_BYTE, red_units, green_units);
	Lanes::units_of_channels(r_pixels, words, BLUE_BYTE, ALPHA_BYTE, blue_units, dst_alpha);
	const Doubles src_alpha = Lanes::clamp_unit(p_brush.a * p_strength);
	const Doubles dst_weight = (1.0 - src_alpha) * dst_alpha;
	const Doubles out_alpha = dst_weight + src_alpha;
	const typename Lanes::Masks cleared = Lanes::less(out_alpha, splat_lanes<Doubles>(PAINT_CLEAR_THRESHOLD));
	const Doubles red = painted_channel(red_units, p_brush.r, src_alpha, dst_weight, out_alpha);
	const Doubles green = painted_channel(green_units, p_brush.g, src_alpha, dst_weight, out_alpha);
	const Doubles blue = painted_channel(blue_units, p_brush.b, src_alpha, dst_weight, out_alpha);
	store_group<Lanes>(r_pixels, words, p_kept, cleared, Lanes::words_of_units(red, green, blue, out_alpha));
}

} // namespace daubwell
