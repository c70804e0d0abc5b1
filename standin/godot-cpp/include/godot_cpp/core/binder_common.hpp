// Argument conversions of bound methods: from the engine's Variants (Variant
// calls) and from pointers to native values (pointer calls).
#pragma once

#include <cstdint>

#include <gdextension_interface.h>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

namespace internal {

// The wrapper of an engine object that is known to be a T.
template <typename T> T *get_object_wrapper(GDExtensionObjectPtr p_object) {
	return static_cast<T *>(
			gdextension_interface_object_get_instance_binding(p_object, token, T::_gde_binding_callbacks()));
}

} // namespace internal

// Through the engine's own conversion for the declared type.
template <typename T> struct VariantCaster {
	static T cast(const Variant &p_variant) { return static_cast<T>(p_variant); }
};

// Empty unless the Variant holds an object that the engine casts to T.
template <typename T> struct VariantCaster<Ref<T>> {
	static Ref<T> cast(const Variant &p_variant) {
		GDExtensionObjectPtr object = internal::variant_to_object(p_variant);
		if (object == nullptr) {
			return Ref<T>();
		}
		static internal::CachedClassTag class_tag(T::get_class_static());
		GDExtensionObjectPtr cast_object = internal::gdextension_interface_object_cast_to(object, class_tag.get());
		if (cast_object == nullptr) {
			return Ref<T>();
		}
		return Ref<T>(internal::get_object_wrapper<T>(cast_object));
	}
};

template <typename T> struct PtrToArg {
	static T convert(const void *p_ptr) { return *static_cast<const T *>(p_ptr); }
	static void encode(const T &p_value, void *p_ptr) { *static_cast<T *>(p_ptr) = p_value; }
};

template <> struct PtrToArg<bool> {
	static bool convert(const void *p_ptr) { return *static_cast<const GDExtensionBool *>(p_ptr) != 0; }
	static void encode(bool p_value, void *p_ptr) { *static_cast<GDExtensionBool *>(p_ptr) = p_value ? 1 : 0; }
};

// Builtin values arrive as the engine's opaque values, which the wrapper
// overlays exactly: no copy.
template <> struct PtrToArg<PackedFloat64Array> {
	static const PackedFloat64Array &convert(const void *p_ptr) {
		return *static_cast<const PackedFloat64Array *>(p_ptr);
	}
};

// A pointer to an engine reference; its object is taken as a T unchecked.
template <typename T> struct PtrToArg<Ref<T>> {
	static Ref<T> convert(const void *p_ptr) {
		if (p_ptr == nullptr) {
			return Ref<T>();
		}
		GDExtensionObjectPtr object = internal::gdextension_interface_ref_get_object(p_ptr);
		if (object == nullptr) {
			return Ref<T>();
		}
		return Ref<T>(internal::get_object_wrapper<T>(object));
	}
};

} // namespace godot
