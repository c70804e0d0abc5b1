// The engine's operations on builtin values, fetched once when the interface
// is loaded.
#pragma once

#include <gdextension_interface.h>

namespace godot::internal {

// The members are null until they are fetched, and callers such as ClassDB::_write_text_form use
// them without a test.
struct BuiltinBindings {
	GDExtensionPtrConstructor string_name_new = nullptr;
	GDExtensionPtrConstructor string_name_copy = nullptr;
	GDExtensionPtrDestructor string_name_destroy = nullptr;
	GDExtensionPtrConstructor string_new = nullptr;
	GDExtensionPtrConstructor string_copy = nullptr;
	GDExtensionPtrDestructor string_destroy = nullptr;
	GDExtensionPtrConstructor packed_byte_array_new = nullptr;
	GDExtensionPtrConstructor packed_byte_array_copy = nullptr;
	GDExtensionPtrDestructor packed_byte_array_destroy = nullptr;
	// A built-in method gets the value it works on, an array of argument pointers, the place for
	// its result and the argument count.
	GDExtensionPtrBuiltInMethod packed_byte_array_size = nullptr;
	GDExtensionPtrBuiltInMethod packed_byte_array_resize = nullptr;
	GDExtensionPtrConstructor packed_float64_array_new = nullptr;
	GDExtensionPtrConstructor packed_float64_array_copy = nullptr;
	GDExtensionPtrDestructor packed_float64_array_destroy = nullptr;
	GDExtensionPtrBuiltInMethod packed_float64_array_size = nullptr;
	GDExtensionPtrBuiltInMethod packed_string_array_push_back = nullptr;
	// Indexed by GDExtensionVariantType: from_type builds a Variant from a native value of that
	// type, to_type does the reverse. An entry that is not filled in stays null.
	GDExtensionVariantFromTypeConstructorFunc from_type[GDEXTENSION_VARIANT_TYPE_VARIANT_MAX] = {};
	GDExtensionTypeFromVariantConstructorFunc to_type[GDEXTENSION_VARIANT_TYPE_VARIANT_MAX] = {};
};

extern BuiltinBindings builtin;

void init_builtin_bindings();

} // namespace godot::internal
