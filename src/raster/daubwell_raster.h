// DaubwellRaster: the engine-facing frame of the span rasteriser. It checks a
// blend call's arguments, keeps the per-image maps between calls, copies the
// pixels out and back, and hands plain pointers to the engine-free walk. A
// call answers false, with the image as it was, when the memory for new maps
// or for the pixels' copy cannot be had (docs/bad-input.md).
#pragma once

#include <cstdint>

#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>

#include "raster_caches.h"

class DaubwellRaster : public godot::RefCounted {
	GDCLASS(DaubwellRaster, godot::RefCounted)

public:
	DaubwellRaster() = default;
	// The caches' arrays go in the reverse of their declaration: the jitter
	// map's written columns, visit_stamps, falloff_table, jitter_map, grain_map.
	~DaubwellRaster() override = default;

	bool blend_spans(const godot::Ref<godot::Image> &p_image, const godot::PackedFloat64Array &p_spans,
			godot::Color p_color, double p_opacity, int64_t p_seed, bool p_erase);

#ifndef DAUBWELL_WITHOUT_VARIANT_GUARD
	// The binding layer's ClassDB::bind_method makes its method-bind object
	// by an unqualified call of create_method_bind, so argument-dependent
	// lookup finds this overload for blend_spans (a pointer to a member of
	// this class) beside the layer's template, and overload resolution
	// prefers it as the exact non-template match. It makes the layer's own
	// MethodBindTR with only the Variant call guarded (src/variant_call_guard.h).
	// Nothing else changes, so it compiles the same against the stand-in and
	// the real binding layer. DAUBWELL_WITHOUT_VARIANT_GUARD leaves it out, for
	// the test that shows the stand-in catching the unguarded calls.
	friend godot::MethodBind *create_method_bind(decltype(&DaubwellRaster::blend_spans) p_method);
#endif

protected:
	static void _bind_methods();

private:
	friend class DaubwellRasterTestAccess; // white-box tests of the cache upkeep

	daubwell::RasterCaches caches;
};
