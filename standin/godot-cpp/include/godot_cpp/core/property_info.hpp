/*
 * Describes a parameter or return value in strings that the object owns. ClassDB hands the engine
 * raw pointers to these fields, so a PropertyInfo has to outlive the description made from it.
 */
#pragma once

#include <cstdint>

#include <gdextension_interface.h>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

enum PropertyHint {
	PROPERTY_HINT_NONE = 0,
	PROPERTY_HINT_RESOURCE_TYPE = 17,
};

enum PropertyUsageFlags {
	PROPERTY_USAGE_NONE = 0,
	PROPERTY_USAGE_STORAGE = 2,
	PROPERTY_USAGE_EDITOR = 4,
	// 2 | 4 gives 6: stored with the object and shown in the editor.
	PROPERTY_USAGE_DEFAULT = PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_EDITOR,
};

struct PropertyInfo {
	GDExtensionVariantType type = GDEXTENSION_VARIANT_TYPE_NIL;
	StringName name;
	StringName class_name;
	uint32_t hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	PropertyInfo() = default;
	PropertyInfo(GDExtensionVariantType p_type, const char *p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
			const char *p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT, const char *p_class_name = "") :
		type(p_type),
		name(p_name), class_name(p_class_name), hint(p_hint), hint_string(p_hint_string), usage(p_usage) {}
};

} // namespace godot
