// DaubwellRaster: the engine-facing frame of the span rasteriser. It checks a
// blend call's arguments, keeps the per-image maps between calls, copies the
// pixels out and back, and hands plain pointers to the engine-free walk.
#pragma once

#include <cstdint>
#include <vector>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>

class DaubwellRaster : public godot::RefCounted {
	GDCLASS(DaubwellRaster, godot::RefCounted)

public:
	DaubwellRaster() = default;
	// The members go in the reverse of their declaration: visit_stamps,
	// falloff_table, jitter_map, grain_map.
	~DaubwellRaster() override = default;

	bool blend_spans(const godot::Ref<godot::Image> &p_image, const godot::PackedFloat64Array &p_spans,
			godot::Color p_color, double p_opacity, int64_t p_seed, bool p_erase);

protected:
	static void _bind_methods();

private:
	friend class DaubwellRasterTestAccess; // white-box tests of the cache upkeep

	void lay_out_maps(int32_t p_width, int32_t p_height);
	void advance_visit_generation();

	std::vector<float> grain_map;
	std::vector<float> jitter_map;
	std::vector<float> falloff_table;
	std::vector<uint32_t> visit_stamps;
	uint32_t visit_generation = 0;
	int32_t map_width = 0;
	int32_t map_height = 0;
	int64_t jitter_seed = -1;
};
