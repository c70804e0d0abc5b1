/*
 * Implements the value wrappers for the engine's builtin types. Each wrapper keeps the engine's
 * value in its own opaque storage and constructs, copies and destroys it through function
 * pointers. Some of these are interface functions; the others are in the shared table builtin,
 * which init_builtin_bindings() fills once the interface has loaded. No wrapper may be created,
 * used or destroyed before that. Assignment follows one pattern throughout: destroy the old value,
 * then copy-construct the new one in the same storage.
 */
#include <godot_cpp/variant/packed_byte_array.hpp>
#include <godot_cpp/variant/packed_float64_array.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <godot_cpp/godot.hpp>

#include "builtin_bindings.hpp"

namespace godot {

namespace internal {

BuiltinBindings builtin;

// The name is a temporary that is destroyed on return, which calls builtin.string_name_destroy.
// That entry must be filled before the first call of this function.
static GDExtensionPtrBuiltInMethod builtin_method(GDExtensionVariantType p_type, const char *p_name) {
	const StringName name(p_name);
	// The stand-in engine does not check method hashes.
	return gdextension_interface_variant_get_ptr_builtin_method(p_type, name._native_ptr(), 0);
}

void init_builtin_bindings() {
	// StringName first: the builtin methods are looked up by StringName.
	builtin.string_name_new =
			gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING_NAME, 0);
	// The constructor index selects the overload: 0 makes an empty value and takes no arguments, 1
	// copies a value of the same type. The other types below use the same two indices.
	builtin.string_name_copy =
			gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING_NAME, 1);
	builtin.string_name_destroy =
			gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_STRING_NAME);
	builtin.string_new = gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING, 0);
	builtin.string_copy = gdextension_interface_variant_get_ptr_constructor(GDEXTENSION_VARIANT_TYPE_STRING, 1);
	builtin.string_destroy = gdextension_interface_variant_get_ptr_destructor(GDEXTENSION_VARIANT_TYPE_STRING);

	const GDExtensionVariantType bytes = GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY;
	builtin.packed_byte_array_new = gdextension_interface_variant_get_ptr_constructor(bytes, 0);
	builtin.packed_byte_array_copy = gdextension_interface_variant_get_ptr_constructor(bytes, 1);
	builtin.packed_byte_array_destroy = gdextension_interface_variant_get_ptr_destructor(bytes);
	builtin.packed_byte_array_size = builtin_method(bytes, "size");
	builtin.packed_byte_array_resize = builtin_method(bytes, "resize");

	const GDExtensionVariantType doubles = GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY;
	builtin.packed_float64_array_new = gdextension_interface_variant_get_ptr_constructor(doubles, 0);
	builtin.packed_float64_array_copy = gdextension_interface_variant_get_ptr_constructor(doubles, 1);
	builtin.packed_float64_array_destroy = gdextension_interface_variant_get_ptr_destructor(doubles);
	builtin.packed_float64_array_size = builtin_method(doubles, "size");

	// No wrapper method here uses this entry; it serves code that appends to a string array
	// through its raw pointer.
	builtin.packed_string_array_push_back = builtin_method(GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY, "push_back");

	// NIL has no conversions of its own.
	for (int type = GDEXTENSION_VARIANT_TYPE_BOOL; type < GDEXTENSION_VARIANT_TYPE_VARIANT_MAX; type++) {
		const GDExtensionVariantType variant_type = GDExtensionVariantType(type);
		// Both tables are indexed by the type's own number. The entries for NIL are not filled
		// here and must not be called.
		builtin.from_type[type] = gdextension_interface_get_variant_from_type_constructor(variant_type);
		builtin.to_type[type] = gdextension_interface_get_variant_to_type_constructor(variant_type);
	}
}

// Gives null for any Variant that does not hold an object, nil included. The type is tested first
// because the conversion is a raw write with no way to report a mismatch.
GDExtensionObjectPtr variant_to_object(const Variant &p_variant) {
	if (p_variant.get_type() != GDEXTENSION_VARIANT_TYPE_OBJECT) {
		return nullptr;
	}
	GDExtensionObjectPtr object = nullptr;
	builtin.to_type[GDEXTENSION_VARIANT_TYPE_OBJECT](&object, p_variant._native_ptr());
	return object;
}

} // namespace internal

using internal::builtin;

StringName::StringName() {
	builtin.string_name_new(opaque, nullptr);
}

// The final false says that the characters are not static, so the engine must not go on using the
// caller's buffer. Text passed here may be temporary.
StringName::StringName(const char *p_latin1) {
	internal::gdextension_interface_string_name_new_with_latin1_chars(opaque, p_latin1, false);
}

StringName::StringName(const StringName &p_other) {
	// Engine constructors take an array of pointers to their arguments, even for one argument. The
	// same form recurs in every copy below.
	const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
	builtin.string_name_copy(opaque, source);
}

StringName &StringName::operator=(const StringName &p_other) {
	// Without this test, assigning a value to itself would destroy it and then copy from the
	// destroyed storage.
	if (this != &p_other) {
		// The copy constructor treats its target as uninitialized storage. Skipping the
		// destruction would lose the old value's reference and leak it.
		builtin.string_name_destroy(opaque);
		const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
		builtin.string_name_copy(opaque, source);
	}
	return *this;
}

StringName::~StringName() {
	builtin.string_name_destroy(opaque);
}

String::String() {
	builtin.string_new(opaque, nullptr);
}

// Reads the text as UTF-8, whereas StringName's constructor reads Latin-1. Text beyond ASCII
// therefore gives different characters in the two.
String::String(const char *p_utf8) {
	internal::gdextension_interface_string_new_with_utf8_chars(opaque, p_utf8);
}

String::String(const String &p_other) {
	const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
	builtin.string_copy(opaque, source);
}

String &String::operator=(const String &p_other) {
	if (this != &p_other) {
		builtin.string_destroy(opaque);
		const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
		builtin.string_copy(opaque, source);
	}
	return *this;
}

String::~String() {
	builtin.string_destroy(opaque);
}

// Shared by both array types. The engine writes the size as a 64-bit integer, and the final 0 is
// the number of arguments.
static int64_t builtin_size(GDExtensionPtrBuiltInMethod p_size, GDExtensionTypePtr p_array) {
	int64_t size = 0;
	p_size(p_array, nullptr, &size, 0);
	return size;
}

// Returns the engine's error code widened to 64 bits, where 0 means success. The count of 1 must
// match the length of the arguments array.
static int64_t builtin_resize(GDExtensionPtrBuiltInMethod p_resize, GDExtensionTypePtr p_array, int64_t p_size) {
	const GDExtensionConstTypePtr arguments[] = { &p_size };
	int64_t error = 0;
	p_resize(p_array, arguments, &error, 1);
	return error;
}

PackedByteArray::PackedByteArray() {
	builtin.packed_byte_array_new(opaque, nullptr);
}

PackedByteArray::PackedByteArray(const PackedByteArray &p_other) {
	const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
	builtin.packed_byte_array_copy(opaque, source);
}

PackedByteArray &PackedByteArray::operator=(const PackedByteArray &p_other) {
	if (this != &p_other) {
		builtin.packed_byte_array_destroy(opaque);
		const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
		builtin.packed_byte_array_copy(opaque, source);
	}
	return *this;
}

PackedByteArray::~PackedByteArray() {
	builtin.packed_byte_array_destroy(opaque);
}

int64_t PackedByteArray::size() const {
	return builtin_size(builtin.packed_byte_array_size, _native_ptr());
}

// The result is an error code and not the new size. Take the pointers from ptr() and ptrw() again
// afterwards, since a resize may move the elements.
int64_t PackedByteArray::resize(int64_t p_size) {
	return builtin_resize(builtin.packed_byte_array_resize, opaque, p_size);
}

const uint8_t *PackedByteArray::ptr() const {
	// An empty array has no element 0 whose address could be asked for, so it gives null. Callers
	// must allow for null when the size is 0.
	return size() == 0 ? nullptr : internal::gdextension_interface_packed_byte_array_operator_index_const(opaque, 0);
}

// Uses the engine's writable element access and not the const one, so code that only reads should
// call ptr().
uint8_t *PackedByteArray::ptrw() {
	return size() == 0 ? nullptr : internal::gdextension_interface_packed_byte_array_operator_index(opaque, 0);
}

PackedFloat64Array::PackedFloat64Array() {
	builtin.packed_float64_array_new(opaque, nullptr);
}

PackedFloat64Array::PackedFloat64Array(const PackedFloat64Array &p_other) {
	const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
	builtin.packed_float64_array_copy(opaque, source);
}

PackedFloat64Array &PackedFloat64Array::operator=(const PackedFloat64Array &p_other) {
	if (this != &p_other) {
		builtin.packed_float64_array_destroy(opaque);
		const GDExtensionConstTypePtr source[] = { p_other._native_ptr() };
		builtin.packed_float64_array_copy(opaque, source);
	}
	return *this;
}

PackedFloat64Array::~PackedFloat64Array() {
	builtin.packed_float64_array_destroy(opaque);
}

int64_t PackedFloat64Array::size() const {
	return builtin_size(builtin.packed_float64_array_size, _native_ptr());
}

// The address of element 0 serves for the whole array, because the elements lie next to one
// another. An empty array gives null, as with the byte array.
const double *PackedFloat64Array::ptr() const {
	return size() == 0 ? nullptr : internal::gdextension_interface_packed_float64_array_operator_index_const(opaque, 0);
}

double *PackedFloat64Array::ptrw() {
	return size() == 0 ? nullptr : internal::gdextension_interface_packed_float64_array_operator_index(opaque, 0);
}

Variant::Variant() {
	internal::gdextension_interface_variant_new_nil(opaque);
}

Variant::Variant(bool p_value) {
	// The conversion reads its source through an untyped pointer, so the value is first put into
	// the engine's own boolean type.
	GDExtensionBool value = p_value;
	builtin.from_type[GDEXTENSION_VARIANT_TYPE_BOOL](opaque, &value);
}

Variant::Variant(const Variant &p_other) {
	internal::gdextension_interface_variant_new_copy(opaque, p_other._native_ptr());
}

// Uses the Variant interface functions in place of the builtin table, because a Variant's copy and
// destruction depend on the type it holds at the time.
Variant &Variant::operator=(const Variant &p_other) {
	if (this != &p_other) {
		internal::gdextension_interface_variant_destroy(opaque);
		internal::gdextension_interface_variant_new_copy(opaque, p_other._native_ptr());
	}
	return *this;
}

Variant::~Variant() {
	internal::gdextension_interface_variant_destroy(opaque);
}

GDExtensionVariantType Variant::get_type() const {
	return internal::gdextension_interface_variant_get_type(opaque);
}

// Like the conversions below, this does not check the held type. A caller that is unsure should
// test get_type() first, as variant_to_object() does.
Variant::operator bool() const {
	GDExtensionBool value = false;
	builtin.to_type[GDEXTENSION_VARIANT_TYPE_BOOL](&value, _native_ptr());
	return value != 0;
}

Variant::operator int64_t() const {
	// The engine's integer is 64 bits wide, so a narrower local would be overrun.
	int64_t value = 0;
	builtin.to_type[GDEXTENSION_VARIANT_TYPE_INT](&value, _native_ptr());
	return value;
}

Variant::operator double() const {
	double value = 0.0;
	builtin.to_type[GDEXTENSION_VARIANT_TYPE_FLOAT](&value, _native_ptr());
	return value;
}

Variant::operator Color() const {
	Color value;
	// The engine writes straight into the Color object, so its layout must match the engine's own.
	builtin.to_type[GDEXTENSION_VARIANT_TYPE_COLOR](&value, _native_ptr());
	return value;
}

// The conversion constructs into an uninitialized value: the empty array made
// by the wrapper's constructor goes first.
Variant::operator PackedFloat64Array() const {
	PackedFloat64Array value;
	// Without this the empty array would be overwritten undestroyed. The next line constructs a
	// value in the same storage at once, so the destructor of value again finds a live array.
	builtin.packed_float64_array_destroy(value._native_ptr());
	builtin.to_type[GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY](value._native_ptr(), _native_ptr());
	return value;
}

} // namespace godot
