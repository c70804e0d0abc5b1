#pragma once

// PNG files in and out of the rasteriser's pixel layout.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace daubwell_tools {

// 8-bit RGBA, straight alpha: width × height × 4 bytes, rows top to bottom, R, G, B, A per pixel.
struct RgbaImage {
	int32_t width = 0;
	int32_t height = 0;
	std::vector<uint8_t> pixels;
};

// Larger images are refused before their pixels are allocated, with a message that says so.
constexpr int64_t MAX_PNG_PIXELS = int64_t(1) << 28;
constexpr char PNG_TOO_MANY_PIXELS[] = "the image has too many pixels";
// libpng's limit on each side, reading and writing alike, which PNG readers keep by default: wider or taller images
// are neither read nor written.
constexpr int64_t MAX_PNG_SIDE = 1000000;

// Any PNG: every colour type and bit depth, palettes, tRNS transparency, interlacing. Samples are taken as stored
// (gamma and colour-profile chunks are ignored); 16-bit samples are rounded to the nearest 8-bit value, grey is
// copied to R, G and B, and an image without transparency gets A = 255. On failure r_image is left as it was and
// r_error says why. Refused before its pixels are allocated: an image of more than p_max_pixels pixels, or one whose
// header claims more pixels than its file's size can hold (where the size is known: not for a pipe).
bool decode_png(const uint8_t *p_data, size_t p_size, RgbaImage &r_image, std::string &r_error,
		int64_t p_max_pixels = MAX_PNG_PIXELS);
bool read_png_file(
		const std::string &p_path, RgbaImage &r_image, std::string &r_error, int64_t p_max_pixels = MAX_PNG_PIXELS);

// Writes an 8-bit RGBA PNG, not interlaced. On failure r_png is left as it was; a file that failed part way may
// remain.
bool encode_png(const RgbaImage &p_image, std::vector<uint8_t> &r_png, std::string &r_error);
bool write_png_file(const std::string &p_path, const RgbaImage &p_image, std::string &r_error);

} // namespace daubwell_tools
