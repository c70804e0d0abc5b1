/*
 * Checks the PNG encoder and decoder against files made in memory, on disk and by libpng itself.
 * Layouts are described as a StoredPng, which write_stored turns into bytes through libpng, so the
 * decoder's result is compared with values worked out by hand and not with the encoder's idea of
 * them. The images must come out as straight RGBA of 8 bits a channel in row order. The remaining
 * tests feed truncated, altered or oversized input and look for a refusal with a message, and
 * where they check it, for an output left as it was.
 */
#include "daubwell_tools/png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace daubwell_tools;

namespace {

// A PNG as the file stores it, written by libpng directly so that every colour type and depth can be made.
struct StoredPng {
	// The test cases fill these fields by position, so a field moved or inserted here changes the
	// meaning of their initialisers.
	uint32_t width = 1;
	uint32_t height = 1;
	int bit_depth = 8;
	int color_type = PNG_COLOR_TYPE_RGBA;
	bool interlaced = false;
	// Rows as stored: packed samples, 16-bit ones big-endian, each row starting on a byte.
	std::vector<uint8_t> rows;
	std::vector<png_color> palette = {};
	// Entry i is the alpha of palette entry i; the list may be shorter than the palette, and the
	// entries past its end are opaque.
	std::vector<uint8_t> palette_alpha = {};
	// A flag of its own, because a transparent colour of all zeros (black) is a valid one.
	bool has_transparent_color = false;
	png_color_16 transparent_color = {};
};

// libpng hands over the file in pieces, in file order; the pointer given to png_set_write_fn comes
// back here as the vector they are appended to.
void append_to_vector(png_structp p_png, png_bytep p_bytes, size_t p_length) {
	auto *bytes = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(p_png));
	bytes->insert(bytes->end(), p_bytes, p_bytes + p_length);
}

// An error inside libpng jumps back to the setjmp, which then returns nonzero. The vectors and the
// libpng structs belong to the caller, so the jump skips no destructor here and the caller
// destroys the structs whichever way this ends.
bool write_stored_guarded(png_structp p_png, png_infop p_info, const StoredPng *p_stored, std::vector<uint8_t> *r_bytes,
		std::vector<png_bytep> *p_rows) {
	if (setjmp(png_jmpbuf(p_png))) {
		return false;
	}
	png_set_write_fn(p_png, r_bytes, append_to_vector, nullptr);
	// The header goes first: libpng checks the palette and the transparency against its colour
	// type and depth.
	png_set_IHDR(p_png, p_info, p_stored->width, p_stored->height, p_stored->bit_depth, p_stored->color_type,
			p_stored->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
			PNG_FILTER_TYPE_DEFAULT);
	if (!p_stored->palette.empty()) {
		png_set_PLTE(p_png, p_info, p_stored->palette.data(), (int)p_stored->palette.size());
	}
	if (!p_stored->palette_alpha.empty()) {
		png_set_tRNS(p_png, p_info, p_stored->palette_alpha.data(), (int)p_stored->palette_alpha.size(), nullptr);
	}
	if (p_stored->has_transparent_color) {
		png_set_tRNS(p_png, p_info, nullptr, 0, &p_stored->transparent_color);
	}
	png_write_info(p_png, p_info);
	// Takes whole rows even for an interlaced file and makes the seven passes from them itself. No
	// packing or byte swapping is asked for, so the rows must already be laid out as the file
	// stores them.
	png_write_image(p_png, p_rows->data());
	png_write_end(p_png, nullptr);
	return true;
}

std::vector<uint8_t> write_stored(const StoredPng &p_stored) {
	// Every row takes the same number of bytes, so the stride follows from the total: 6 bytes over
	// 2 rows are 3 a row, for 9 samples of 2 bits and their padding.
	const size_t stride = p_stored.rows.size() / p_stored.height;
	std::vector<png_bytep> rows;
	for (uint32_t y = 0; y < p_stored.height; y++) {
		rows.push_back(const_cast<uint8_t *>(p_stored.rows.data()) + y * stride);
	}
	std::vector<uint8_t> bytes;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	const bool written = write_stored_guarded(png, info, &p_stored, &bytes, &rows);
	png_destroy_write_struct(&png, &info);
	EXPECT_TRUE(written) << "libpng refused the test image";
	return bytes;
}

RgbaImage decoded(const std::vector<uint8_t> &p_png) {
	RgbaImage image;
	std::string error;
	EXPECT_TRUE(decode_png(p_png.data(), p_png.size(), image, error)) << error;
	return image;
}

// Alpha varies like the colours: the second pixel is 148, 185, 222 with alpha 4, which would not
// survive being premultiplied and divided again.
RgbaImage patterned_image(int32_t p_width, int32_t p_height) {
	RgbaImage image{ p_width, p_height, {} };
	for (int32_t i = 0; i < p_width * p_height * 4; i++) {
		image.pixels.push_back((uint8_t)(i * 37 + i / 7));
	}
	return image;
}

TEST(PngIo, Rgba8RoundTripIsExact) {
	const RgbaImage image = patterned_image(7, 5);
	std::vector<uint8_t> png;
	std::string error;
	ASSERT_TRUE(encode_png(image, png, error)) << error;
	const RgbaImage back = decoded(png);
	EXPECT_EQ(back.width, 7);
	EXPECT_EQ(back.height, 5);
	EXPECT_EQ(back.pixels, image.pixels);

	const std::string path = testing::TempDir() + "daubwell_png_round_trip.png";
	ASSERT_TRUE(write_png_file(path, image, error)) << error;
	RgbaImage from_file;
	ASSERT_TRUE(read_png_file(path, from_file, error)) << error;
	EXPECT_EQ(from_file.pixels, image.pixels);
	EXPECT_EQ(from_file.width, 7);
	std::remove(path.c_str());
}

TEST(PngIo, EveryStoredFormBecomesStraightRgba8) {
	struct Case {
		const char *name;
		StoredPng stored;
		std::vector<uint8_t> rgba;
	};
	const std::vector<png_color> palette = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
	// Expected values by hand: 0xA0 starts with bits 1, 0, 1, so white, black, white; 0x3F holds 3
	// and 15 of 15, so 51 and 255. 16-bit values are divided by 257 and rounded: 0x12FF gives
	// 18.9, so 19 where dropping the low byte would give 18, while 0x0080 and 0x0081 fall either
	// side of a half and give 0 and 1. 0x18 holds the palette indices 0, 1, 2, the last without an
	// alpha of its own. A transparent colour lists index, red, green, blue, grey.
	const Case cases[] = {
		{ "grey 8", { 2, 1, 8, PNG_COLOR_TYPE_GRAY, false, { 0, 200 } }, { 0, 0, 0, 255, 200, 200, 200, 255 } },
		{ "grey 1, scaled up to 8 bits", { 3, 1, 1, PNG_COLOR_TYPE_GRAY, false, { 0xA0 } },
				{ 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255 } },
		{ "grey 4", { 2, 1, 4, PNG_COLOR_TYPE_GRAY, false, { 0x3F } }, { 51, 51, 51, 255, 255, 255, 255, 255 } },
		{ "grey 16, rounded", { 1, 1, 16, PNG_COLOR_TYPE_GRAY, false, { 0x12, 0xFF } }, { 19, 19, 19, 255 } },
		{ "grey with alpha", { 1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, { 10, 20 } }, { 10, 10, 10, 20 } },
		{ "grey with a transparent value",
				{ 2, 1, 8, PNG_COLOR_TYPE_GRAY, false, { 200, 7 }, {}, {}, true, { 0, 0, 0, 0, 200 } },
				{ 200, 200, 200, 0, 7, 7, 7, 255 } },
		{ "rgb 8", { 1, 1, 8, PNG_COLOR_TYPE_RGB, false, { 1, 2, 3 } }, { 1, 2, 3, 255 } },
		{ "rgb with a transparent colour",
				{ 2, 1, 8, PNG_COLOR_TYPE_RGB, false, { 1, 2, 3, 4, 5, 6 }, {}, {}, true, { 0, 1, 2, 3, 0 } },
				{ 1, 2, 3, 0, 4, 5, 6, 255 } },
		{ "rgba 16, rounded to nearest",
				{ 1, 1, 16, PNG_COLOR_TYPE_RGBA, false, { 0x12, 0xFF, 0x00, 0x80, 0x00, 0x81, 0xFF, 0xFF } },
				{ 19, 0, 1, 255 } },
		{ "palette 2 with tRNS shorter than the palette",
				{ 3, 1, 2, PNG_COLOR_TYPE_PALETTE, false, { 0x18 }, palette, { 128, 0 } },
				{ 255, 0, 0, 128, 0, 255, 0, 0, 0, 0, 255, 255 } },
		{ "palette 8 without tRNS", { 2, 1, 8, PNG_COLOR_TYPE_PALETTE, false, { 2, 0 }, palette },
				{ 0, 0, 255, 255, 255, 0, 0, 255 } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		const RgbaImage image = decoded(write_stored(c.stored));
		EXPECT_EQ(image.width, (int32_t)c.stored.width);
		EXPECT_EQ(image.height, (int32_t)c.stored.height);
		EXPECT_EQ(image.pixels, c.rgba);
	}
}

TEST(PngIo, InterlacedImagesComeOutInRowOrder) {
	const RgbaImage image = patterned_image(9, 6);
	// At 9 x 6 each of the seven Adam7 passes holds pixels; at 9 x 2, below, the third and fifth
	// are empty, as they start at rows 4 and 2.
	StoredPng rgba{ 9, 6, 8, PNG_COLOR_TYPE_RGBA, true, image.pixels };
	EXPECT_EQ(decoded(write_stored(rgba)).pixels, image.pixels);

	// Grey 2-bit, 9 columns: three bytes a row, the last one padded.
	StoredPng grey{ 9, 2, 2, PNG_COLOR_TYPE_GRAY, true, { 0x1B, 0xE4, 0xC0, 0xE4, 0x1B, 0x00 } };
	// 0x1B holds the samples 0, 1, 2, 3 and 0xE4 the same reversed; each is scaled by 85. The
	// ninth sample is the top two bits of the third byte.
	const uint8_t row0[] = { 0, 85, 170, 255, 255, 170, 85, 0, 255 };
	const uint8_t row1[] = { 255, 170, 85, 0, 0, 85, 170, 255, 0 };
	std::vector<uint8_t> expected;
	for (const uint8_t *row : { row0, row1 }) {
		for (int x = 0; x < 9; x++) {
			expected.insert(expected.end(), { row[x], row[x], row[x], 255 });
		}
	}
	EXPECT_EQ(decoded(write_stored(grey)).pixels, expected);
}

TEST(PngIo, DamagedDataIsAnErrorNotACrash) {
	std::vector<uint8_t> png;
	std::string error;
	ASSERT_TRUE(encode_png(patterned_image(6, 4), png, error));
	const RgbaImage untouched = patterned_image(1, 1);
	const auto expect_refused = [&](const std::vector<uint8_t> &p_bytes, const char *p_what) {
		RgbaImage image = untouched;
		std::string message;
		EXPECT_FALSE(decode_png(p_bytes.data(), p_bytes.size(), image, message)) << p_what;
		EXPECT_FALSE(message.empty()) << p_what;
		EXPECT_EQ(image.pixels, untouched.pixels) << p_what << ": the target must stay as it was";
	};
	// Every shorter length, from no bytes to one byte missing. The last few cut only the end
	// chunk, after all the image data, and must be refused too.
	for (size_t length = 0; length < png.size(); length++) {
		expect_refused(std::vector<uint8_t>(png.begin(), png.begin() + length), "truncated");
	}
	const auto idat = std::search(png.begin(), png.end(), std::begin("IDAT"), std::end("IDAT") - 1);
	ASSERT_NE(idat, png.end());
	std::vector<uint8_t> flipped = png;
	// Offset 10 from the chunk's type lies past its four letters, in the compressed data. The
	// chunk's CRC covers that data, so the flip is detectable even where the data would still
	// inflate.
	flipped[idat - png.begin() + 10] ^= 0x10;
	expect_refused(flipped, "a flipped bit in the image data");
	expect_refused(std::vector<uint8_t>(100, 0x42), "not a PNG");
}

// A PNG of an RGBA header and an empty IDAT chunk (its CRC is that of the type alone), which ends the header that the
// decoder reads first.
std::vector<uint8_t> header_only_png(uint32_t p_width, uint32_t p_height) {
	std::vector<uint8_t> header;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png_create_info_struct(png);
	png_set_write_fn(png, &header, append_to_vector, nullptr);
	png_set_IHDR(png, info, p_width, p_height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
			PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	png_write_chunk(png, (png_const_bytep) "IDAT", nullptr, 0);
	png_destroy_write_struct(&png, &info);
	return header;
}

// The header alone must not make the decoder allocate width × height pixels.
TEST(PngIo, RefusesHugeDimensionsBeforeAllocating) {
	// 10,000,000,000 pixels, a count that does not fit in 32 bits.
	const std::vector<uint8_t> header = header_only_png(100000, 100000);
	RgbaImage image;
	std::string error;
	EXPECT_FALSE(decode_png(header.data(), header.size(), image, error));
	EXPECT_NE(error.find("too many pixels"), std::string::npos) << error;
}

// Within the pixel limits, a header that claims more pixels than its few bytes can inflate to is refused before they
// are allocated, from memory as from a file; the caller's own pixel limit holds too. A file without end is read no
// further than its signature.
TEST(PngIo, RefusesPixelsTheInputCannotHoldBeforeAllocating) {
	// 256,000,000 pixels would take 1,024,000,000 bytes as RGBA, claimed by a file of under 100
	// bytes.
	const std::vector<uint8_t> header = header_only_png(16000, 16000);
	ASSERT_LT(header.size(), 100u);
	RgbaImage image;
	std::string error;
	EXPECT_FALSE(decode_png(header.data(), header.size(), image, error));
	EXPECT_NE(error.find("cannot hold the 16000 x 16000 pixels its header claims"), std::string::npos) << error;
	const std::string path = ::testing::TempDir() + "daubwell-claims-too-much.png";
	std::FILE *file = std::fopen(path.c_str(), "wb");
	ASSERT_NE(file, nullptr);
	std::fwrite(header.data(), 1, header.size(), file);
	std::fclose(file);
	// The message from memory holds the same words, so left in place it would satisfy the check on
	// the file's message.
	error.clear();
	EXPECT_FALSE(read_png_file(path, image, error));
	EXPECT_NE(error.find("cannot hold the 16000 x 16000 pixels"), std::string::npos) << error;
	std::remove(path.c_str());

	std::vector<uint8_t> small;
	ASSERT_TRUE(encode_png(patterned_image(4, 4), small, error));
	// The limit is inclusive: 4 x 4 is refused at 15 pixels and accepted at 16.
	EXPECT_FALSE(decode_png(small.data(), small.size(), image, error, 15));
	EXPECT_NE(error.find("too many pixels: 4 x 4, more than 15"), std::string::npos) << error;
	EXPECT_TRUE(decode_png(small.data(), small.size(), image, error, 16)) << error;

	error.clear();
	// A reader that first loaded the whole file would not return from this call.
	EXPECT_FALSE(read_png_file("/dev/zero", image, error));
	EXPECT_NE(error.find("not a PNG file"), std::string::npos) << error;
}

TEST(PngIo, FileAndImageProblemsAreReported) {
	RgbaImage image;
	std::string error;
	EXPECT_FALSE(read_png_file("/nonexistent/daubwell.png", image, error));
	EXPECT_NE(error.find("/nonexistent/daubwell.png"), std::string::npos) << error;

	// Both calls use one path, so the read's message would otherwise pass for the write's.
	error.clear();
	EXPECT_FALSE(write_png_file("/nonexistent/daubwell.png", patterned_image(2, 2), error));
	EXPECT_NE(error.find("/nonexistent/daubwell.png"), std::string::npos) << error;

	std::vector<uint8_t> png = { 1 };
	RgbaImage short_pixels = patterned_image(2, 2);
	// 15 bytes where 2 x 2 pixels need 16.
	short_pixels.pixels.pop_back();
	for (const RgbaImage &bad : { RgbaImage{}, short_pixels }) {
		error.clear();
		EXPECT_FALSE(encode_png(bad, png, error));
		EXPECT_FALSE(error.empty());
		// The byte put there beforehand must survive: a refused image neither clears the output
		// nor appends to it.
		EXPECT_EQ(png, std::vector<uint8_t>{ 1 });
	}
}

} // namespace
