// Engine-side layouts and state shared by the stand-in engine's sources. The
// binding layer sees none of this: it holds the opaque values as bytes and
// reaches them only through the interface functions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <gdextension_interface.h>
#include <standin/legacy_interface_4_0.h>
#include <standin_engine/engine.hpp>

namespace standin {

namespace internal {

// A packed array's storage, shared between copies until one of them writes.
template <typename T> struct PackedBuffer {
	int64_t shares = 1;
	std::vector<T> elements;
};

// The 16 bytes of a packed array value; a null buffer is an empty array.
template <typename T> struct PackedValue {
	PackedBuffer<T> *buffer;
	void *reserved;
};

// The 8 bytes of a String: an owned text.
struct StringValue {
	std::string *text;
};

// The 8 bytes of a StringName: an interned text, never freed.
struct StringNameValue {
	const std::string *name;
};

struct VariantValue {
	GDExtensionVariantType type;
	uint32_t padding;
	union {
		GDExtensionBool boolean;
		int64_t integer;
		double real;
		float color[4];
		StringValue string;
		StringNameValue string_name;
		Object *object; // holds one reference when the object is RefCounted
		PackedValue<uint8_t> bytes;
		PackedValue<double> reals;
		PackedValue<std::string> strings;
	};
};

static_assert(sizeof(VariantValue) == 24, "a Variant is 24 bytes");
static_assert(sizeof(StringValue) == 8 && sizeof(StringNameValue) == 8, "strings are 8 bytes");
static_assert(sizeof(PackedValue<uint8_t>) == 16, "packed arrays are 16 bytes");

const std::string *intern(const std::string &p_text);
inline const std::string &name_of(GDExtensionConstStringNamePtr p_name) {
	static const std::string empty;
	const StringNameValue *value = static_cast<const StringNameValue *>(p_name);
	return value && value->name ? *value->name : empty;
}
inline const std::string &text_of(GDExtensionConstStringPtr p_string) {
	static const std::string empty;
	const StringValue *value = static_cast<const StringValue *>(p_string);
	return value && value->text ? *value->text : empty;
}

template <typename T> void packed_init(PackedValue<T> &r_value, std::vector<T> p_elements) {
	r_value.reserved = nullptr;
	r_value.buffer = p_elements.empty() ? nullptr : new PackedBuffer<T>{ 1, std::move(p_elements) };
}

template <typename T> void packed_share(PackedValue<T> &r_value, const PackedValue<T> &p_source) {
	r_value.reserved = nullptr;
	r_value.buffer = p_source.buffer;
	if (r_value.buffer) {
		r_value.buffer->shares += 1;
	}
}

template <typename T> void packed_release(PackedValue<T> &r_value) {
	if (r_value.buffer && --r_value.buffer->shares == 0) {
		delete r_value.buffer;
	}
	r_value.buffer = nullptr;
}

void count_packed_buffer();
int64_t packed_buffer_count();

// The engine's report when a packed array's new buffer cannot be had; the
// operation that needed it then answers for itself.
void report_no_memory_for_buffer();

// A new buffer of p_size elements that begins with p_source's first ones
// (the rest zero, as the engine fills them), made in one allocation; null,
// after the engine's report, when the memory cannot be had.
template <typename T> PackedBuffer<T> *packed_new_buffer(const std::vector<T> &p_source, size_t p_size) {
	try {
		std::vector<T> elements;
		elements.reserve(p_size);
		elements.assign(p_source.begin(), p_source.begin() + std::min(p_size, p_source.size()));
		elements.resize(p_size);
		PackedBuffer<T> *buffer = new PackedBuffer<T>{ 1, std::move(elements) };
		count_packed_buffer();
		return buffer;
	} catch (const std::bad_alloc &) {
	} catch (const std::length_error &) {
	}
	report_no_memory_for_buffer();
	return nullptr;
}

// Gives the value a buffer of its own before a write (one copy when shared);
// false, and the value as it was, when the copy's memory cannot be had.
template <typename T> [[nodiscard]] bool packed_make_unique(PackedValue<T> &r_value) {
	if (!r_value.buffer || r_value.buffer->shares == 1) {
		return true;
	}
	PackedBuffer<T> *copy = packed_new_buffer(r_value.buffer->elements, r_value.buffer->elements.size());
	if (!copy) {
		return false;
	}
	r_value.buffer->shares -= 1;
	r_value.buffer = copy;
	return true;
}

template <typename T> const std::vector<T> &packed_elements(const PackedValue<T> &p_value) {
	static const std::vector<T> empty;
	return p_value.buffer ? p_value.buffer->elements : empty;
}

// Variant construction from and conversion to native values.
void variant_init_nil(VariantValue &r_variant);
void variant_copy(VariantValue &r_dest, const VariantValue &p_source);
void variant_release(VariantValue &r_variant);
GDExtensionVariantFromTypeConstructorFunc variant_from_type(GDExtensionVariantType p_type);
GDExtensionTypeFromVariantConstructorFunc variant_to_type(GDExtensionVariantType p_type);
GDExtensionPtrConstructor ptr_constructor(GDExtensionVariantType p_type, int32_t p_index);
GDExtensionPtrDestructor ptr_destructor(GDExtensionVariantType p_type);
GDExtensionPtrBuiltInMethod builtin_method(GDExtensionVariantType p_type, const std::string &p_name);

struct ImageData {
	int32_t width = 0;
	int32_t height = 0;
	int32_t format = 0; // an empty image is L8, as the engine's default Image
	bool mipmaps = false;
	PackedValue<uint8_t> data{ nullptr, nullptr };
	std::optional<int64_t> fake_data_length;
};

// Byte count of an image of this shape, or -1 when the engine refuses it.
int64_t image_data_size(int64_t p_width, int64_t p_height, int32_t p_format, bool p_mipmaps);

struct InstanceBinding {
	void *token;
	void *binding;
	GDExtensionInstanceBindingCallbacks callbacks;
};

struct ExtensionMethod {
	void *userdata = nullptr;
	GDExtensionClassMethodCall call = nullptr;
	GDExtensionClassMethodPtrCall ptrcall = nullptr;
};

struct ExtensionClass {
	ClassDescription description;
	GDExtensionClassCreationInfo4 callbacks{};
	std::vector<ExtensionMethod> methods; // parallel to description.methods
};

struct EngineState {
	EngineConfig config;
	void *library_handle = nullptr; // from dlopen; null for a linked entry
	std::string library_path;
	std::string entry_symbol = "daubwell_init";
	GDExtensionInitializationFunction entry = nullptr;
	GDExtensionInitialization record{};
	std::string load_error;
	char library_token = 0; // its address is the library handle given to the entry
	int current_level = -1;
	int level_depth[GDEXTENSION_MAX_INITIALIZATION_LEVEL] = {};
	std::vector<std::string> printed_errors;
	std::vector<std::string> engine_errors;
	std::map<std::string, ExtensionClass> classes;
	GDExtensionEditorGetClassesUsedCallback classes_used_callback = nullptr;
	std::unordered_set<Object *> objects;
	uint64_t next_instance_id = 1;
	int64_t lookups = 0;
	StandinLegacyInterface40 legacy{};
	std::string version_string;
	GDExtensionGodotVersion2 version{};
};

extern EngineState *engine; // the one engine of the process, or null

void engine_error(const std::string &p_message);

// Objects.
Object *new_object(const std::string &p_engine_class);
bool is_engine_class(const std::string &p_name);
std::string parent_of(const std::string &p_class);
bool class_derives(std::string p_class, const std::string &p_ancestor);
bool object_is_live(const Object *p_object);
void destroy_object(Object *p_object);
void detach_library(Object *p_object); // frees the library's parts of an object before unloading
bool object_reference(Object *p_object);
bool object_unreference(Object *p_object); // true when the count reached 0
bool object_init_ref(Object *p_object); // takes the first reference of a new object
void drop_reference(Object *p_object); // unreference, destroying at zero
const std::string &object_class(const Object *p_object);

// Interface functions that the engine's sources share.
GDExtensionInterfaceFunctionPtr find_object_function(const std::string &p_name);
GDExtensionInterfaceFunctionPtr find_value_function(const std::string &p_name);

} // namespace internal

class Object {
public:
	std::string engine_class; // Object, RefCounted, Resource or Image
	bool ref_counted = false;
	int64_t reference_count = 1; // as the engine's RefCounted: 1 until the first reference is taken
	bool reference_init_pending = true;
	uint64_t instance_id = 0;
	std::string extension_class;
	GDExtensionClassInstancePtr extension_instance = nullptr;
	GDExtensionClassFreeInstance free_instance = nullptr;
	void *class_userdata = nullptr;
	std::vector<internal::InstanceBinding> bindings;
	internal::ImageData image;
};

} // namespace standin
