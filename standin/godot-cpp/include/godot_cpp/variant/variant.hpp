#pragma once

#include <cstdint>

#include <gdextension_interface.h>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>

namespace godot {

// An engine Variant, held as the engine's opaque value. The conversions are
// the engine's own, so a value of another type converts as the engine says.
class Variant {
	// The engine keeps pointers in it.
	alignas(8) uint8_t opaque[24] = {};

public:
	Variant();
	Variant(bool p_value);
	// Only the conversions above exist: no silent narrowing into bool.
	template <typename T> Variant(T) = delete;
	Variant(const Variant &p_other);
	Variant &operator=(const Variant &p_other);
	~Variant();

	GDExtensionVariantType get_type() const;

	operator bool() const;
	operator int64_t() const;
	operator double() const;
	operator Color() const;
	operator PackedFloat64Array() const;

	GDExtensionVariantPtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

namespace internal {
// The engine object a Variant holds, null when it holds none.
GDExtensionObjectPtr variant_to_object(const Variant &p_variant);
} // namespace internal

} // namespace godot
