#include "daubwell_raster.h"

#include <cstring>

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include "../variant_call_guard.h"
#include "span_coverage.h"

using namespace godot;

void DaubwellRaster::_bind_methods() {
	ClassDB::bind_method(D_METHOD("blend_spans", "image", "spans", "color", "opacity", "seed", "erase"),
			&DaubwellRaster::blend_spans);
}

#ifndef DAUBWELL_WITHOUT_VARIANT_GUARD
MethodBind *create_method_bind(decltype(&DaubwellRaster::blend_spans) p_method) {
	return daubwell::create_guarded_method_bind(p_method);
}
#endif

bool DaubwellRaster::blend_spans(const Ref<Image> &p_image, const PackedFloat64Array &p_spans, Color p_color,
		double p_opacity, int64_t p_seed, bool p_erase) {
	if (p_image.is_null()) {
		return false;
	}
	if (p_image->get_format() != Image::FORMAT_RGBA8) {
		return false;
	}
	if (p_image->has_mipmaps()) {
		return false;
	}
	const int64_t value_count = p_spans.size();
	if (value_count % daubwell::SPAN_FIELDS != 0) {
		return false;
	}
	const int32_t width = p_image->get_width();
	const int32_t height = p_image->get_height();
	if (width <= 0 || height <= 0) {
		return false;
	}

	// Out of memory for new maps or the table: the call answers false and
	// the object and the image stay as they were. No exception is thrown:
	// the binding library builds the extension without them.
	if (!caches.begin_call(width, height, p_seed)) {
		return false;
	}

	const int64_t byte_count = int64_t(width) * int64_t(height) * 4;
	const PackedByteArray image_bytes = p_image->get_data();
	if (image_bytes.size() != byte_count) {
		return false;
	}
	// The fetched bytes are the image's own, shared until written: write
	// access to them would copy them, and the engine ends itself when that
	// copy cannot be had. A new array's resize answers an error instead, so
	// the one copy of the pixels goes there, and an out-of-memory call
	// answers false with the image as it was.
	PackedByteArray pixels;
	if (pixels.resize(byte_count) != OK) {
		return false;
	}
	uint8_t *const pixel_bytes = pixels.ptrw(); // the new array's own bytes: no copy on write
	std::memcpy(pixel_bytes, image_bytes.ptr(), size_t(byte_count));

	const daubwell::BrushStroke stroke{ { p_color.r, p_color.g, p_color.b, p_color.a }, p_opacity, p_seed, p_erase };
	if (value_count > 0) {
		caches.walk(pixel_bytes, p_spans.ptr(), value_count, stroke);
	}

	p_image->set_data(width, height, false, Image::FORMAT_RGBA8, pixels);
	return true;
}
