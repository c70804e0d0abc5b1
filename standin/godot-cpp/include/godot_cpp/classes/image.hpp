/*
 * Gives C++ code a typed wrapper for an engine image, exposing its pixel format, size, mipmap flag
 * and raw bytes, and replacing them together through one call.
 */
#pragma once

#include <cstdint>

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

namespace godot {

class Image : public Resource {
	GDEXTENSION_CLASS(Image, Resource)

public:
	// The engine's numbering.
	enum Format {
		FORMAT_L8 = 0,
		FORMAT_LA8 = 1,
		FORMAT_R8 = 2,
		FORMAT_RG8 = 3,
		FORMAT_RGB8 = 4,
		FORMAT_RGBA8 = 5,
		FORMAT_RGBA4444 = 6,
		FORMAT_RGB565 = 7,
		FORMAT_RF = 8,
		FORMAT_RGF = 9,
		FORMAT_RGBF = 10,
		FORMAT_RGBAF = 11,
		FORMAT_RH = 12,
		FORMAT_RGH = 13,
		FORMAT_RGBH = 14,
		FORMAT_RGBAH = 15,
		FORMAT_RGBE9995 = 16,
		FORMAT_DXT1 = 17,
		FORMAT_DXT3 = 18,
		FORMAT_DXT5 = 19,
		FORMAT_RGTC_R = 20,
		FORMAT_RGTC_RG = 21,
		FORMAT_BPTC_RGBA = 22,
		FORMAT_BPTC_RGBF = 23,
		FORMAT_BPTC_RGBFU = 24,
		FORMAT_ETC = 25,
		FORMAT_ETC2_R11 = 26,
		FORMAT_ETC2_R11S = 27,
		FORMAT_ETC2_RG11 = 28,
		FORMAT_ETC2_RG11S = 29,
		FORMAT_ETC2_RGB8 = 30,
		FORMAT_ETC2_RGBA8 = 31,
		FORMAT_ETC2_RGB8A1 = 32,
		FORMAT_ETC2_RA_AS_RG = 33,
		FORMAT_DXT5_RA_AS_RG = 34,
		FORMAT_ASTC_4x4 = 35,
		FORMAT_ASTC_4x4_HDR = 36,
		FORMAT_ASTC_8x8 = 37,
		FORMAT_ASTC_8x8_HDR = 38,
		FORMAT_R16 = 39,
		FORMAT_RG16 = 40,
		FORMAT_RGB16 = 41,
		FORMAT_RGBA16 = 42,
		FORMAT_R16I = 43,
		FORMAT_RG16I = 44,
		FORMAT_RGB16I = 45,
		FORMAT_RGBA16I = 46,
		// One past the last format: valid values run from 0 to 46, so this serves as a bound and
		// not as a pixel format.
		FORMAT_MAX = 47,
	};

	Format get_format() const;
	bool has_mipmaps() const;
	int32_t get_width() const;
	int32_t get_height() const;
	PackedByteArray get_data() const;
	// The byte count has to agree with the other arguments: a 4 by 2 image in FORMAT_RGBA8 without
	// mipmaps takes 4 * 2 * 4 = 32 bytes.
	void set_data(int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format,
			const PackedByteArray &p_data);
};

} // namespace godot
