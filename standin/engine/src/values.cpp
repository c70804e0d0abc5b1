// Strings, string names, copy-on-write packed arrays and Variants, with the
// interface functions that make, convert and destroy them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "engine_internal.hpp"

namespace standin::internal {

namespace {

// Private to this translation unit and only ever raised, by count_packed_buffer. Releasing an
// array does not lower it, so packed_buffer_count gives a running total, not the number of buffers
// alive.
int64_t packed_buffers = 0;

// Each Latin-1 byte is the code point of the same number, so it becomes one UTF-8 byte below 0x80
// and two from there up. A null pointer gives an empty string.
std::string latin1_to_utf8(const char *p_text) {
	std::string text;
	// Read as unsigned char because plain char may be signed: 0xE9 would then be negative and pass
	// the test for plain ASCII below.
	for (const unsigned char *c = reinterpret_cast<const unsigned char *>(p_text); c && *c; ++c) {
		if (*c < 0x80) {
			text.push_back(char(*c));
		} else {
			// The top two bits go in the lead byte and the low six in the continuation byte: 0xE9
			// gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
			text.push_back(char(0xC0 | (*c >> 6)));
			text.push_back(char(0x80 | (*c & 0x3F)));
		}
	}
	return text;
}

// The engine's double to integer conversion: truncation, with the hardware's
// answer (INT64_MIN) for NaN and out-of-range values instead of undefined behaviour.
int64_t truncate_to_int64(double p_value) {
	// Written as a negated range test so that NaN, which fails both comparisons, lands in this
	// branch too. The lower bound is inclusive because -2^63 fits an int64_t; the upper is
	// exclusive because 2^63 does not.
	if (!(p_value >= -9223372036854775808.0 && p_value < 9223372036854775808.0)) {
		return INT64_MIN;
	}
	// Only in-range values get here, so the cast is defined. It drops the fraction towards zero:
	// -2.7 becomes -2.
	return int64_t(p_value);
}

// Zeroes the whole value without releasing what it held, so it is for fresh storage. A live
// Variant must go through variant_release first, or its string, reference or packed buffer is
// lost. Zeroing also leaves no stale bytes for the bytewise copy in variant_copy to read.
void clear_variant(VariantValue &r_variant) {
	std::memset(static_cast<void *>(&r_variant), 0, sizeof(VariantValue));
}

VariantValue &as_variant(void *p_variant) {
	return *static_cast<VariantValue *>(p_variant);
}

// Variant -> native, for the types the engine converts.
void bool_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	GDExtensionBool value = 0;
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			value = v.boolean;
			break;
		case GDEXTENSION_VARIANT_TYPE_INT:
			// A comparison rather than a cast, since GDExtensionBool is eight bits wide: 256 cast
			// to it would come out as 0, that is false.
			value = v.integer != 0;
			break;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			// NaN compares unequal to zero, so it converts to true; -0.0 equals zero and converts
			// to false.
			value = v.real != 0.0;
			break;
		default:
			break;
	}
	*static_cast<GDExtensionBool *>(r_dest) = value;
}

// A float goes through truncate_to_int64, so 3.9 gives 3 and NaN gives INT64_MIN. A type without a
// case, strings and nil among them, gives 0 with no error raised.
void int_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	int64_t value = 0;
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			value = v.boolean ? 1 : 0;
			break;
		case GDEXTENSION_VARIANT_TYPE_INT:
			value = v.integer;
			break;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			value = truncate_to_int64(v.real);
			break;
		default:
			break;
	}
	*static_cast<int64_t *>(r_dest) = value;
}

void float_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	double value = 0.0;
	switch (v.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			value = v.boolean ? 1.0 : 0.0;
			break;
		case GDEXTENSION_VARIANT_TYPE_INT:
			// A double holds integers exactly only up to 2^53; beyond that the value is rounded,
			// so 9007199254740993 arrives as 9007199254740992.
			value = double(v.integer);
			break;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			value = v.real;
			break;
		default:
			break;
	}
	*static_cast<double *>(r_dest) = value;
}

void color_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	float *color = static_cast<float *>(r_dest);
	for (int i = 0; i < 4; ++i) {
		// The type is tested before v.color is read. For another type all four components, alpha
		// included, become 0.
		color[i] = v.type == GDEXTENSION_VARIANT_TYPE_COLOR ? v.color[i] : 0.0f;
	}
}

// The pointer handed out is borrowed: no reference is added here, unlike in variant_from_object. A
// receiver that keeps a counted object beyond the Variant's life has to take its own reference.
void object_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	*static_cast<Object **>(r_dest) = v.type == GDEXTENSION_VARIANT_TYPE_OBJECT ? v.object : nullptr;
}

// Accepts both String and StringName; other types give an empty string. r_dest is taken as
// uninitialised, so an old pointer in it is not freed, and the new std::string belongs to the
// destination until string_destroy deletes it.
void string_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	std::string text;
	if (v.type == GDEXTENSION_VARIANT_TYPE_STRING) {
		text = *v.string.text;
	} else if (v.type == GDEXTENSION_VARIANT_TYPE_STRING_NAME) {
		text = *v.string_name.name;
	}
	static_cast<StringValue *>(r_dest)->text = new std::string(std::move(text));
}

void string_name_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	// Starts from the interned empty name so that r_dest gets a usable pointer even when the
	// Variant holds neither kind of text.
	const std::string *name = intern("");
	if (v.type == GDEXTENSION_VARIANT_TYPE_STRING_NAME) {
		// Already interned, so the pointer itself can be handed on; the String case has to go
		// through intern to obtain one.
		name = v.string_name.name;
	} else if (v.type == GDEXTENSION_VARIANT_TYPE_STRING) {
		name = intern(*v.string.text);
	}
	static_cast<StringNameValue *>(r_dest)->name = name;
}

// MEMBER picks the VariantValue field that goes with TYPE, and the two must be paired correctly
// where variant_to_type instantiates this. A matching Variant shares its buffer with the
// destination; a different type gives an empty array.
template <typename T, GDExtensionVariantType TYPE, PackedValue<T> VariantValue::*MEMBER>
void packed_from_variant(void *r_dest, void *p_variant) {
	const VariantValue &v = as_variant(p_variant);
	PackedValue<T> &dest = *static_cast<PackedValue<T> *>(r_dest);
	if (v.type == TYPE) {
		packed_share(dest, v.*MEMBER);
	} else {
		packed_init(dest, {});
	}
}

// Native -> Variant.
void variant_from_bool(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	// The destination is treated as raw storage, here and in the other variant_from functions:
	// whatever it held is wiped, not released. Clearing has to come before the type and value are
	// set.
	clear_variant(v);
	v.type = GDEXTENSION_VARIANT_TYPE_BOOL;
	// Normalised by the comparison, so a source byte of 2 is stored as true just as 1 is.
	v.boolean = *static_cast<const GDExtensionBool *>(p_source) != 0;
}

void variant_from_int(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	clear_variant(v);
	v.type = GDEXTENSION_VARIANT_TYPE_INT;
	v.integer = *static_cast<const int64_t *>(p_source);
}

void variant_from_float(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	clear_variant(v);
	v.type = GDEXTENSION_VARIANT_TYPE_FLOAT;
	v.real = *static_cast<const double *>(p_source);
}

void variant_from_color(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	clear_variant(v);
	v.type = GDEXTENSION_VARIANT_TYPE_COLOR;
	// The source is untyped, so its size is taken on trust from the field: p_source must point to
	// as many floats as v.color holds.
	std::memcpy(v.color, p_source, sizeof(v.color));
}

void variant_from_object(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	clear_variant(v);
	v.type = GDEXTENSION_VARIANT_TYPE_OBJECT;
	// p_source is the address of an object pointer, not the object itself, hence the extra
	// dereference.
	Object *object = *static_cast<Object *const *>(p_source);
	// A Variant keeps a RefCounted alive; one that is already going is not held.
	if (object && object->ref_counted && !object_reference(object)) {
		// The Variant keeps the type OBJECT but with a null pointer, so variant_release will not
		// drop a reference that was never gained.
		object = nullptr;
	}
	v.object = object;
}

void variant_from_string(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	clear_variant(v);
	v.type = GDEXTENSION_VARIANT_TYPE_STRING;
	// The text is copied into a new string owned by the Variant, so the source string can be
	// changed or destroyed on its own.
	v.string.text = new std::string(text_of(p_source));
}

void variant_from_string_name(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	clear_variant(v);
	v.type = GDEXTENSION_VARIANT_TYPE_STRING_NAME;
	v.string_name.name = intern(name_of(p_source));
}

template <typename T, GDExtensionVariantType TYPE, PackedValue<T> VariantValue::*MEMBER>
void variant_from_packed(void *r_variant, void *p_source) {
	VariantValue &v = as_variant(r_variant);
	clear_variant(v);
	v.type = TYPE;
	// Must follow clear_variant, which would otherwise wipe the share just taken and leave its
	// count too high.
	packed_share(v.*MEMBER, *static_cast<const PackedValue<T> *>(p_source));
}

// Pointer constructors and destructors: index 0 makes the empty value, index 1 copies.
void string_construct_empty(void *r_base, const GDExtensionConstTypePtr *) {
	static_cast<StringValue *>(r_base)->text = new std::string();
}

void string_construct_copy(void *r_base, const GDExtensionConstTypePtr *p_args) {
	static_cast<StringValue *>(r_base)->text = new std::string(text_of(p_args[0]));
}

void string_destroy(void *p_base) {
	StringValue *value = static_cast<StringValue *>(p_base);
	delete value->text;
	// Deleting null does nothing, so clearing the pointer keeps a repeated destroy from freeing
	// the same string twice.
	value->text = nullptr;
}

void string_name_construct_empty(void *r_base, const GDExtensionConstTypePtr *) {
	static_cast<StringNameValue *>(r_base)->name = intern("");
}

void string_name_construct_copy(void *r_base, const GDExtensionConstTypePtr *p_args) {
	static_cast<StringNameValue *>(r_base)->name = intern(name_of(p_args[0]));
}

void string_name_destroy(void *) {
	// Interned names live as long as the process.
}

template <typename T> void packed_construct_empty(void *r_base, const GDExtensionConstTypePtr *) {
	packed_init(*static_cast<PackedValue<T> *>(r_base), {});
}

template <typename T> void packed_construct_copy(void *r_base, const GDExtensionConstTypePtr *p_args) {
	packed_share(*static_cast<PackedValue<T> *>(r_base), *static_cast<const PackedValue<T> *>(p_args[0]));
}

template <typename T> void packed_destroy(void *p_base) {
	packed_release(*static_cast<PackedValue<T> *>(p_base));
}

// Builtin methods of the packed arrays.
template <typename T> void packed_size(void *p_base, const GDExtensionConstTypePtr *, void *r_return, int) {
	*static_cast<int64_t *>(r_return) = int64_t(packed_elements(*static_cast<PackedValue<T> *>(p_base)).size());
}

// The engine's resize: a shared or empty array gets a new buffer of the new
// size, the kept elements copied into it (a shared one of the same size keeps
// sharing); ERR_OUT_OF_MEMORY, and the array as it was, when the memory for it
// cannot be had.
template <typename T> void packed_resize(void *p_base, const GDExtensionConstTypePtr *p_args, void *r_return, int) {
	// These two codes carry the same numbers as ERR_OUT_OF_MEMORY and ERR_INVALID_PARAMETER in
	// godot::Error, where the caller's side reads them; the two lists must stay in step.
	constexpr int64_t ERR_OUT_OF_MEMORY = 6;
	constexpr int64_t ERR_INVALID_PARAMETER = 31;
	PackedValue<T> &value = *static_cast<PackedValue<T> *>(p_base);
	int64_t &error = *static_cast<int64_t *>(r_return);
	const int64_t size = *static_cast<const int64_t *>(p_args[0]);
	// Refused before the conversions to size_t further down, where -1 would turn into the largest
	// possible size.
	if (size < 0) {
		error = ERR_INVALID_PARAMETER;
		return;
	}
	error = 0;
	if (size == int64_t(packed_elements(value).size())) {
		return;
	}
	if (size == 0) {
		// Gives up this array's share rather than emptying the elements, which other holders of
		// the buffer may still be reading.
		packed_release(value);
		return;
	}
	if (!value.buffer || value.buffer->shares > 1) {
		// The new buffer is made while the old one is still held: its elements are the source of
		// the copy, and if there is no memory the array has lost nothing.
		PackedBuffer<T> *resized = packed_new_buffer(packed_elements(value), size_t(size));
		if (!resized) {
			error = ERR_OUT_OF_MEMORY;
			return;
		}
		// Only now can the old share go. For an array that had no buffer there is nothing to give
		// up.
		packed_release(value);
		value.buffer = resized;
		return;
	}
	// This array is the sole holder here, so the buffer can change in place. A failed allocation
	// is turned into an error code because callers reach this through a C function pointer and
	// look at r_return.
	try {
		value.buffer->elements.resize(size_t(size));
	} catch (const std::bad_alloc &) {
		report_no_memory_for_buffer();
		error = ERR_OUT_OF_MEMORY;
	}
}

void packed_string_push_back(void *p_base, const GDExtensionConstTypePtr *p_args, void *r_return, int) {
	PackedValue<std::string> &value = *static_cast<PackedValue<std::string> *>(p_base);
	// The engine answers false when the element went in.
	GDExtensionBool &failed = *static_cast<GDExtensionBool *>(r_return);
	failed = 0;
	// The first element makes the buffer, so there is nothing to unshare yet.
	if (!value.buffer) {
		packed_init(value, { text_of(p_args[0]) });
	} else if (packed_make_unique(value)) {
		// Reached only once the buffer belongs to this array alone; pushing into a shared one
		// would make the element appear in the other arrays as well.
		value.buffer->elements.push_back(text_of(p_args[0]));
	} else {
		failed = 1;
	}
}

template <typename T> T *packed_index(void *p_self, GDExtensionInt p_index) {
	PackedValue<T> &value = *static_cast<PackedValue<T> *>(p_self);
	const int64_t size = int64_t(packed_elements(value).size());
	// For size 3 the indices 0 to 2 pass and 3 is refused; an empty array refuses every index. The
	// test comes before packed_make_unique so that a bad index never causes a copy.
	if (p_index < 0 || p_index >= size) {
		engine_error("Index p_index = " + std::to_string(p_index) +
				" is out of bounds (size() = " + std::to_string(size) + ").");
		return nullptr;
	}
	// The engine's write access has no answer for a copy it cannot make: it
	// ends the engine.
	if (!packed_make_unique(value)) {
		std::fprintf(stderr, "ERROR: FATAL: Condition \"_copy_on_write()\" is true.\n");
		// abort need not flush open streams, so the message is pushed out first.
		std::fflush(stderr);
		std::abort();
	}
	// The address is taken after packed_make_unique, which may have put a new buffer in place. It
	// points into the array's storage, so a later resize or release can leave it dangling.
	return value.buffer->elements.data() + p_index;
}

// Reading does not unshare: the pointer may lead into a buffer that other arrays use too, which is
// why it is const. Bounds are checked as in packed_index.
template <typename T> const T *packed_index_const(const void *p_self, GDExtensionInt p_index) {
	const PackedValue<T> &value = *static_cast<const PackedValue<T> *>(p_self);
	const int64_t size = int64_t(packed_elements(value).size());
	if (p_index < 0 || p_index >= size) {
		engine_error("Index p_index = " + std::to_string(p_index) +
				" is out of bounds (size() = " + std::to_string(size) + ").");
		return nullptr;
	}
	// An index that passed the check means size is above zero, so there is a buffer to
	// dereference.
	return value.buffer->elements.data() + p_index;
}

// Interface functions.
void string_new_with_latin1_chars(GDExtensionUninitializedStringPtr r_dest, const char *p_contents) {
	static_cast<StringValue *>(r_dest)->text = new std::string(latin1_to_utf8(p_contents));
}

void string_new_with_utf8_chars(GDExtensionUninitializedStringPtr r_dest, const char *p_contents) {
	// Building a std::string from a null pointer is undefined, so null is mapped to the empty
	// text. The bytes are stored as given, without checking that they are valid UTF-8.
	static_cast<StringValue *>(r_dest)->text = new std::string(p_contents ? p_contents : "");
}

// Returns the full length in bytes however much was written, so a caller can pass a null r_text to
// learn the size and then call again with a buffer. With a five-byte text and a limit of 3 it
// writes 3 bytes and returns 5. No terminating zero is written, and the cut can fall inside a
// multi-byte character.
GDExtensionInt string_to_utf8_chars(GDExtensionConstStringPtr p_self, char *r_text, GDExtensionInt p_max_write_length) {
	const std::string &text = text_of(p_self);
	if (r_text && p_max_write_length > 0) {
		std::memcpy(r_text, text.data(), size_t(std::min<int64_t>(p_max_write_length, int64_t(text.size()))));
	}
	return GDExtensionInt(text.size());
}

// The unnamed last argument has no effect: the text is converted and interned for the life of the
// process either way.
void string_name_new_with_latin1_chars(
		GDExtensionUninitializedStringNamePtr r_dest, const char *p_contents, GDExtensionBool) {
	static_cast<StringNameValue *>(r_dest)->name = intern(latin1_to_utf8(p_contents));
}

// r_dest is uninitialised storage, so nothing in it is released before the copy goes in.
void variant_new_copy(GDExtensionUninitializedVariantPtr r_dest, GDExtensionConstVariantPtr p_src) {
	variant_copy(as_variant(r_dest), *static_cast<const VariantValue *>(p_src));
}

void variant_new_nil(GDExtensionUninitializedVariantPtr r_dest) {
	variant_init_nil(as_variant(r_dest));
}

// Leaves the storage as a valid nil, so destroying it again finds nothing to free.
void variant_destroy(GDExtensionVariantPtr p_self) {
	variant_release(as_variant(p_self));
}

GDExtensionVariantType variant_get_type(GDExtensionConstVariantPtr p_self) {
	return static_cast<const VariantValue *>(p_self)->type;
}

GDExtensionVariantFromTypeConstructorFunc get_variant_from_type_constructor(GDExtensionVariantType p_type) {
	return variant_from_type(p_type);
}

GDExtensionTypeFromVariantConstructorFunc get_variant_to_type_constructor(GDExtensionVariantType p_type) {
	return variant_to_type(p_type);
}

GDExtensionPtrConstructor variant_get_ptr_constructor(GDExtensionVariantType p_type, int32_t p_constructor) {
	return ptr_constructor(p_type, p_constructor);
}

GDExtensionPtrDestructor variant_get_ptr_destructor(GDExtensionVariantType p_type) {
	return ptr_destructor(p_type);
}

// The unnamed last argument, a method hash in the GDExtension interface, is ignored: type and name
// alone choose the method. Null means there is no such method.
GDExtensionPtrBuiltInMethod variant_get_ptr_builtin_method(
		GDExtensionVariantType p_type, GDExtensionConstStringNamePtr p_method, GDExtensionInt) {
	return builtin_method(p_type, name_of(p_method));
}

// The plain wrappers fix the element type and give find_value_function one address per interface
// name. This one is write access, so it can copy a shared buffer even if the caller then only
// reads.
uint8_t *packed_byte_array_operator_index(GDExtensionTypePtr p_self, GDExtensionInt p_index) {
	return packed_index<uint8_t>(p_self, p_index);
}

const uint8_t *packed_byte_array_operator_index_const(GDExtensionConstTypePtr p_self, GDExtensionInt p_index) {
	return packed_index_const<uint8_t>(p_self, p_index);
}

double *packed_float64_array_operator_index(GDExtensionTypePtr p_self, GDExtensionInt p_index) {
	return packed_index<double>(p_self, p_index);
}

const double *packed_float64_array_operator_index_const(GDExtensionConstTypePtr p_self, GDExtensionInt p_index) {
	return packed_index_const<double>(p_self, p_index);
}

} // namespace

// Inserting a text already present returns the existing entry, so equal texts yield the same
// pointer. The set is local to this function and nothing is erased from it, which is what lets
// string names copy the pointer freely and have a destructor that does nothing.
const std::string *intern(const std::string &p_text) {
	static std::set<std::string> names; // node-based: addresses stay put
	return &*names.insert(p_text).first;
}

void count_packed_buffer() {
	packed_buffers += 1;
}

int64_t packed_buffer_count() {
	return packed_buffers;
}

// Only reports the failure; the caller still has to pass it on, as packed_resize does through its
// error code.
void report_no_memory_for_buffer() {
	engine_error("Parameter \"mem\" is null.");
	engine_error("Parameter \"mem_new\" is null.");
}

// Like clear_variant it releases nothing, so it suits new storage or a value whose contents have
// just been released.
void variant_init_nil(VariantValue &r_variant) {
	clear_variant(r_variant);
	r_variant.type = GDEXTENSION_VARIANT_TYPE_NIL;
}

// Text is duplicated, counted objects gain a reference and packed arrays share their buffer.
// r_dest must be raw storage distinct from p_source, because these cases clear the destination
// before reading the source.
void variant_copy(VariantValue &r_dest, const VariantValue &p_source) {
	switch (p_source.type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			// The constructor functions take a non-const void pointer for the source but only read
			// it, so casting const away changes nothing in p_source.
			variant_from_string(&r_dest, const_cast<StringValue *>(&p_source.string));
			break;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			variant_from_object(&r_dest, const_cast<Object **>(&p_source.object));
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			clear_variant(r_dest);
			r_dest.type = p_source.type;
			packed_share(r_dest.bytes, p_source.bytes);
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			clear_variant(r_dest);
			r_dest.type = p_source.type;
			packed_share(r_dest.reals, p_source.reals);
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			clear_variant(r_dest);
			r_dest.type = p_source.type;
			packed_share(r_dest.strings, p_source.strings);
			break;
		default:
			// Numbers, colours and nil own nothing, and a string name is a pointer to an interned
			// text that is never freed, so a bytewise copy is enough. A new type that owns memory
			// needs a case of its own here and in variant_release.
			std::memcpy(static_cast<void *>(&r_dest), &p_source, sizeof(VariantValue));
			break;
	}
}

void variant_release(VariantValue &r_variant) {
	switch (r_variant.type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			delete r_variant.string.text;
			break;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			// A Variant adds no reference to an object that is not ref_counted, so such an object
			// may have been destroyed meanwhile. Its liveness is asked first so that
			// drop_reference does not get a dead pointer.
			if (r_variant.object && object_is_live(r_variant.object)) {
				drop_reference(r_variant.object);
			}
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			packed_release(r_variant.bytes);
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			packed_release(r_variant.reals);
			break;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			packed_release(r_variant.strings);
			break;
		default:
			break;
	}
	// Resetting to nil drops the stale pointers, so a second release falls into the default case.
	variant_init_nil(r_variant);
}

// Returns null for a type with no conversion, so callers must check before calling the result. It
// covers the same types as variant_to_type.
GDExtensionVariantFromTypeConstructorFunc variant_from_type(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return variant_from_bool;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return variant_from_int;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return variant_from_float;
		case GDEXTENSION_VARIANT_TYPE_COLOR:
			return variant_from_color;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return variant_from_object;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return variant_from_string;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return variant_from_string_name;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			// The element type, type tag and member must agree in each of these instantiations,
			// since the source pointer is cast to PackedValue of that element type unchecked.
			return variant_from_packed<uint8_t, GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY, &VariantValue::bytes>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			return variant_from_packed<double, GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY, &VariantValue::reals>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return variant_from_packed<std::string, GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY,
					&VariantValue::strings>;
		default:
			return nullptr;
	}
}

GDExtensionTypeFromVariantConstructorFunc variant_to_type(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return bool_from_variant;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return int_from_variant;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return float_from_variant;
		case GDEXTENSION_VARIANT_TYPE_COLOR:
			return color_from_variant;
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			return object_from_variant;
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return string_from_variant;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return string_name_from_variant;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return packed_from_variant<uint8_t, GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY, &VariantValue::bytes>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			return packed_from_variant<double, GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY, &VariantValue::reals>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return packed_from_variant<std::string, GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY,
					&VariantValue::strings>;
		default:
			return nullptr;
	}
}

// Null covers both an index other than 0 or 1 and a type that needs no constructor here, such as
// INT or COLOR.
GDExtensionPtrConstructor ptr_constructor(GDExtensionVariantType p_type, int32_t p_index) {
	if (p_index != 0 && p_index != 1) {
		return nullptr;
	}
	const bool copy = p_index == 1;
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return copy ? string_construct_copy : string_construct_empty;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return copy ? string_name_construct_copy : string_name_construct_empty;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return copy ? packed_construct_copy<uint8_t> : packed_construct_empty<uint8_t>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			return copy ? packed_construct_copy<double> : packed_construct_empty<double>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return copy ? packed_construct_copy<std::string> : packed_construct_empty<std::string>;
		default:
			return nullptr;
	}
}

// Handles the same types as ptr_constructor. A string name gets a real function that does nothing,
// not null, so it can be called like the others.
GDExtensionPtrDestructor ptr_destructor(GDExtensionVariantType p_type) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return string_destroy;
		case GDEXTENSION_VARIANT_TYPE_STRING_NAME:
			return string_name_destroy;
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return packed_destroy<uint8_t>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			return packed_destroy<double>;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			return packed_destroy<std::string>;
		default:
			return nullptr;
	}
}

// Names are matched exactly, and the sets differ: byte and float64 arrays offer size and resize,
// string arrays size and push_back.
GDExtensionPtrBuiltInMethod builtin_method(GDExtensionVariantType p_type, const std::string &p_name) {
	switch (p_type) {
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			if (p_name == "size") {
				return packed_size<uint8_t>;
			}
			if (p_name == "resize") {
				return packed_resize<uint8_t>;
			}
			return nullptr;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			if (p_name == "size") {
				return packed_size<double>;
			}
			if (p_name == "resize") {
				return packed_resize<double>;
			}
			return nullptr;
		case GDEXTENSION_VARIANT_TYPE_PACKED_STRING_ARRAY:
			if (p_name == "size") {
				return packed_size<std::string>;
			}
			if (p_name == "push_back") {
				return packed_string_push_back;
			}
			return nullptr;
		default:
			return nullptr;
	}
}

GDExtensionInterfaceFunctionPtr find_value_function(const std::string &p_name) {
	// Built once, on the first call. Signatures are erased by the casts, so the caller must cast a
	// result back to the exact type belonging to that name before calling it.
	static const std::map<std::string, GDExtensionInterfaceFunctionPtr> functions = {
		{ "string_new_with_latin1_chars",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&string_new_with_latin1_chars) },
		{ "string_new_with_utf8_chars",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&string_new_with_utf8_chars) },
		{ "string_to_utf8_chars", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&string_to_utf8_chars) },
		{ "string_name_new_with_latin1_chars",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&string_name_new_with_latin1_chars) },
		{ "variant_new_copy", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&variant_new_copy) },
		{ "variant_new_nil", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&variant_new_nil) },
		{ "variant_destroy", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&variant_destroy) },
		{ "variant_get_type", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&variant_get_type) },
		{ "get_variant_from_type_constructor",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&get_variant_from_type_constructor) },
		{ "get_variant_to_type_constructor",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&get_variant_to_type_constructor) },
		{ "variant_get_ptr_constructor",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&variant_get_ptr_constructor) },
		{ "variant_get_ptr_destructor",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&variant_get_ptr_destructor) },
		{ "variant_get_ptr_builtin_method",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&variant_get_ptr_builtin_method) },
		{ "packed_byte_array_operator_index",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&packed_byte_array_operator_index) },
		{ "packed_byte_array_operator_index_const",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&packed_byte_array_operator_index_const) },
		{ "packed_float64_array_operator_index",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&packed_float64_array_operator_index) },
		{ "packed_float64_array_operator_index_const",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&packed_float64_array_operator_index_const) },
	};
	// find keeps an unknown name from being an error: it yields null, and the const map is not
	// added to.
	auto found = functions.find(p_name);
	return found == functions.end() ? nullptr : found->second;
}

} // namespace standin::internal
