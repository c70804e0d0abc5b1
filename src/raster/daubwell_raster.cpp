#include "daubwell_raster.h"

#include <algorithm>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/packed_byte_array.hpp>

#include "span_coverage.h"

using namespace godot;

void DaubwellRaster::_bind_methods() {
	ClassDB::bind_method(D_METHOD("blend_spans", "image", "spans", "color", "opacity", "seed", "erase"),
			&DaubwellRaster::blend_spans);
}

void DaubwellRaster::lay_out_maps(int32_t p_width, int32_t p_height) {
	map_width = p_width;
	map_height = p_height;
	const int64_t pixel_count = int64_t(p_width) * int64_t(p_height);
	grain_map.assign(size_t(pixel_count), -1.0f);
	jitter_map.assign(size_t(pixel_count), -1.0f);
	visit_stamps.assign(size_t(pixel_count), 0u);
	jitter_seed = -1;
	visit_generation = 0;
}

void DaubwellRaster::advance_visit_generation() {
	visit_generation += 1; // wraps modulo 2^32
	if (visit_generation == 0) {
		std::fill(visit_stamps.begin(), visit_stamps.end(), 0u);
		visit_generation = 1;
	}
}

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

	if (width != map_width || height != map_height) {
		lay_out_maps(width, height);
	}
	if (falloff_table.empty()) {
		falloff_table.resize(daubwell::FALLOFF_TABLE_SIZE);
		daubwell::fill_falloff_table(falloff_table.data());
	}
	if (p_seed != jitter_seed) {
		std::fill(jitter_map.begin(), jitter_map.end(), -1.0f);
		jitter_seed = p_seed;
	}
	advance_visit_generation();

	PackedByteArray pixels = p_image->get_data();
	if (pixels.size() != int64_t(width) * int64_t(height) * 4) {
		return false;
	}

	const daubwell::CoverageCanvas canvas{ pixels.ptrw(), width, height, grain_map.data(), jitter_map.data(),
		falloff_table.data(), visit_stamps.data(), visit_generation };
	const daubwell::BrushStroke stroke{ { p_color.r, p_color.g, p_color.b, p_color.a }, p_opacity, p_seed, p_erase };
	if (value_count > 0) {
		daubwell::walk_span_records(canvas, p_spans.ptr(), value_count, stroke);
	}

	p_image->set_data(width, height, false, Image::FORMAT_RGBA8, pixels);
	return true;
}
