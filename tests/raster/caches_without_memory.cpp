// The caches when their memory cannot be had, built for wasm32 and run under
// Node.js with the module's memory capped (cmake/web.cmake): begin_call must
// answer false and leave every cache as it was, then go on as before once the
// call asks for less. There is no address-space limit on the web; the cap on
// the module's memory growth plays its part.
//
// Exit status 0 when everything holds, else the number of the first check
// that failed, named on standard error.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "caches_state.h"
#include "raster_caches.h"
#include "span_coverage.h"

namespace {

using daubwell_test::CachesState;
using daubwell_test::state_of;

int check = 0;

void expect(bool p_holds, const char *p_what) {
	++check;
	if (!p_holds) {
		std::fprintf(stderr, "check %d failed: %s\n", check, p_what);
		std::exit(check);
	}
}

// Begins a call on a p_width x p_height canvas and walks one record over its
// first row.
bool paint_row(daubwell::RasterCaches &r_caches, std::vector<uint8_t> &r_pixels, int32_t p_width, int32_t p_height,
		int64_t p_seed) {
	if (!r_caches.begin_call(p_width, p_height, p_seed)) {
		return false;
	}
	const double record[daubwell::SPAN_FIELDS] = { 0.0, 0.0, double(p_width - 1), 0.0, 0.0, 0.0, p_width / 2.0 };
	const daubwell::BrushStroke stroke{ { 1.0f, 0.0f, 0.0f, 1.0f }, 0.8, p_seed, false };
	r_caches.walk(r_pixels.data(), record, daubwell::SPAN_FIELDS, stroke);
	return true;
}

} // namespace

int main() {
	// Under the module's 128 MiB the first 64 MiB map of a 4096 x 4096 canvas
	// fits, not all three.
	constexpr int32_t LARGE = 4096;
	std::vector<uint8_t> small_pixels(size_t(16) * 8 * 4, 128);
	daubwell::RasterCaches laid_out;
	daubwell::RasterCaches fresh;
	expect(paint_row(laid_out, small_pixels, 16, 8, 7), "a call on a 16 x 8 canvas");
	const CachesState laid_out_before = state_of(laid_out);
	const CachesState fresh_before = state_of(fresh);

	expect(!laid_out.begin_call(LARGE, LARGE, 9), "the laid-out caches answer false");
	expect(state_of(laid_out) == laid_out_before,
			"the laid-out caches keep their maps, falloff table, shape, seed and generation");
	expect(!fresh.begin_call(LARGE, LARGE, 9), "the fresh caches answer false");
	expect(state_of(fresh) == fresh_before, "the fresh caches stay fresh, without even a falloff table");
	expect(!laid_out.begin_call(INT32_MAX, INT32_MAX, 9), "no maps for more pixels than the address space holds");
	expect(state_of(laid_out) == laid_out_before, "the laid-out caches as before once more");

	expect(paint_row(laid_out, small_pixels, 16, 8, 7), "the laid-out caches still paint their own shape");
	std::vector<uint8_t> pixels(size_t(1024) * 1024 * 4, 128);
	expect(paint_row(laid_out, pixels, 1024, 1024, 9), "maps of a shape that fits, after the refusals");
	expect(laid_out.map_width == 1024 && laid_out.jitter_seed == 9, "the maps laid out for the shape that fits");
	expect(paint_row(fresh, pixels, 1024, 1024, 9), "the fresh caches lay out a shape that fits");
	std::printf("caches without memory: %d checks hold\n", check);
	return 0;
}
