// What the engine is told about each parameter type: its Variant type, its
// metadata and its property description.
#pragma once

#include <cstdint>
#include <type_traits>

#include <gdextension_interface.h>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>

namespace godot {

// Declared without a body, so binding a method whose decayed parameter or return type has no
// specialization below fails to compile.
template <typename T> struct GetTypeInfo;

// The property name is left empty because a type does not know its parameter;
// ClassDB::bind_methodfi fills it in.
#define GODOT_TYPE_INFO(m_type, m_variant_type, m_metadata)                                                            \
	template <> struct GetTypeInfo<m_type> {                                                                           \
		static constexpr GDExtensionVariantType VARIANT_TYPE = m_variant_type;                                         \
		static constexpr GDExtensionClassMethodArgumentMetadata METADATA = m_metadata;                                 \
		static PropertyInfo get_class_info() { return PropertyInfo(VARIANT_TYPE, ""); }                                \
	};

// Matches are exact: a method taking int or float finds no entry, while one taking const Color &
// does, because MethodBindTR decays the type first.
GODOT_TYPE_INFO(bool, GDEXTENSION_VARIANT_TYPE_BOOL, GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE)
GODOT_TYPE_INFO(int64_t, GDEXTENSION_VARIANT_TYPE_INT, GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT64)
GODOT_TYPE_INFO(double, GDEXTENSION_VARIANT_TYPE_FLOAT, GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE)
GODOT_TYPE_INFO(Color, GDEXTENSION_VARIANT_TYPE_COLOR, GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE)
GODOT_TYPE_INFO(
		PackedFloat64Array, GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY, GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE)

#undef GODOT_TYPE_INFO

template <typename T> struct GetTypeInfo<Ref<T>> {
	static constexpr GDExtensionVariantType VARIANT_TYPE = GDEXTENSION_VARIANT_TYPE_OBJECT;
	static constexpr GDExtensionClassMethodArgumentMetadata METADATA = GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
	static PropertyInfo get_class_info() {
		// is_base_of_v also holds for Resource itself. The hint string and class name carry the
		// class either way; for a T outside Resource, such as RefCounted, just the hint drops to
		// none.
		const PropertyHint hint = std::is_base_of_v<Resource, T> ? PROPERTY_HINT_RESOURCE_TYPE : PROPERTY_HINT_NONE;
		return PropertyInfo(
				VARIANT_TYPE, "", hint, T::get_class_static(), PROPERTY_USAGE_DEFAULT, T::get_class_static());
	}
};

} // namespace godot
