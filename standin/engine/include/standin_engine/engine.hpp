// The stand-in engine: plays Godot 4.5 for daubwell's tests, tools and
// benchmarks. It loads a GDExtension shared library with dlopen, calls its
// entry with its own interface lookup, runs the initialization levels and
// answers every interface function through engine-side objects, variants,
// strings and copy-on-write packed arrays. It is not the product.
//
// The interface functions are plain C function pointers without user data, so
// at most one Engine exists at a time in a process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gdextension_interface.h>

namespace standin {

struct Version {
	uint32_t major = 4;
	uint32_t minor = 5;
	uint32_t patch = 0;
};

// The engine's image size limits.
constexpr int64_t IMAGE_MAX_WIDTH = int64_t(1) << 24;
constexpr int64_t IMAGE_MAX_HEIGHT = int64_t(1) << 24;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 28;

struct EngineConfig {
	Version version;
	// Hand the entry a 4.0-style interface table instead of a lookup function.
	bool legacy_interface_4_0 = false;
	// Interface functions that the lookup answers with null, by name.
	std::set<std::string> hidden_functions;
};

// One row of a method's signature as the engine received it.
struct PropertyDescription {
	GDExtensionVariantType type = GDEXTENSION_VARIANT_TYPE_NIL;
	std::string name;
	std::string class_name;
	uint32_t hint = 0;
	std::string hint_string;
	uint32_t usage = 0;
	GDExtensionClassMethodArgumentMetadata metadata = GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
};

struct MethodDescription {
	std::string name;
	uint32_t flags = 0;
	bool has_return_value = false;
	PropertyDescription return_value;
	std::vector<PropertyDescription> arguments;
	uint32_t default_argument_count = 0;
};

// What classdb_register_extension_class5 received for one class.
struct ClassDescription {
	std::string name;
	std::string parent;
	bool is_virtual = false;
	bool is_abstract = false;
	bool is_exposed = false;
	bool is_runtime = false;
	bool has_icon = false;
	int registered_at_level = -1; // engine level being initialized at registration
	std::vector<MethodDescription> methods;
	const MethodDescription *find_method(const std::string &p_name) const;
};

class Object; // an engine object; opaque to hosts

// A host's reference to an engine object. For RefCounted objects it counts as
// one reference (copies add one, destruction drops one and frees the object
// at zero); plain Objects are freed by the engine when it shuts down.
class ObjectRef {
public:
	ObjectRef() = default;
	explicit ObjectRef(Object *p_object); // adopts: adds one reference
	ObjectRef(const ObjectRef &p_other);
	ObjectRef(ObjectRef &&p_other) noexcept;
	ObjectRef &operator=(ObjectRef p_other) noexcept;
	~ObjectRef();
	Object *get() const { return object; }
	bool is_null() const { return object == nullptr; }
	void reset();

private:
	Object *object = nullptr;
};

struct ColorValue {
	float r = 0, g = 0, b = 0, a = 0;
};

// Host-side values, converted to engine Variants (Variant call) or to the
// declared native types (pointer call).
using Value = std::variant<std::monostate, bool, int64_t, double, ColorValue, std::string,
		std::vector<double> /* PackedFloat64Array */, std::vector<uint8_t> /* PackedByteArray */, ObjectRef>;

struct CallResult {
	GDExtensionCallError error{ GDEXTENSION_CALL_OK, 0, 0 };
	Value result;
};

class Engine {
public:
	explicit Engine(EngineConfig p_config = {});
	~Engine(); // deinitializes and unloads a loaded library, then frees what is left

	Engine(const Engine &) = delete;
	Engine &operator=(const Engine &) = delete;

	// Loading, as the engine loads a GDExtension: dlopen the file, find the
	// entry symbol, call it with the lookup function (or the 4.0 table), the
	// library handle and an initialization record. Returns the entry's answer;
	// false with load_error() set when the file or symbol is missing.
	bool load_extension(const std::string &p_path, const std::string &p_entry_symbol = "daubwell_init");
	// For white-box tests: runs an entry linked into the test itself, as if
	// it had been found in a loaded library.
	bool load_linked_extension(GDExtensionInitializationFunction p_entry);
	// Calls the same entry again with a fresh record (library already set up).
	bool call_entry_again();
	const std::string &load_error() const;
	const GDExtensionInitialization &initialization_record() const;

	void initialize_level(GDExtensionInitializationLevel p_level);
	void deinitialize_level(GDExtensionInitializationLevel p_level);
	void initialize_all_levels(); // core up to editor, each level the library takes part in
	void deinitialize_all_levels(); // editor down to core
	void unload_extension(); // deinitializes what is still initialized, then dlclose

	// Everything printed through print_error (its description), in order; the
	// binding layer's stdout report of a missing print_error is not seen here.
	const std::vector<std::string> &printed_errors() const;
	// Faults the engine itself met (a bad free, a refused set_data, an index
	// out of bounds, a class left registered at unload...), in order.
	const std::vector<std::string> &engine_errors() const;
	// How many times the library has looked an interface function up.
	int64_t interface_lookups() const;

	// Class database.
	bool has_class(const std::string &p_name) const;
	const ClassDescription *find_extension_class(const std::string &p_name) const;
	// Engine classes the library reported as used when the editor asked.
	std::vector<std::string> classes_used_report() const;

	// Objects.
	ObjectRef instantiate(const std::string &p_class_name); // engine or extension class
	// Null when the size is outside the image limits or the format unknown.
	ObjectRef new_image(
			int32_t p_width, int32_t p_height, int32_t p_format, bool p_mipmaps, std::vector<uint8_t> p_bytes);
	static int32_t reference_count(const ObjectRef &p_object);
	static std::string class_of(const ObjectRef &p_object);
	static uint64_t instance_id(const ObjectRef &p_object);
	// The object's text form, as the engine's Object::to_string gives it: the
	// extension's own when its class answers one, else "<Class#instance id>".
	static std::string text_form(const ObjectRef &p_object);
	// For white-box tests: the instance the library attached with object_set_instance.
	static void *extension_instance(const ObjectRef &p_object);

	// Image access for hosts.
	static int32_t image_width(const ObjectRef &p_image);
	static int32_t image_height(const ObjectRef &p_image);
	static int32_t image_format(const ObjectRef &p_image);
	static bool image_has_mipmaps(const ObjectRef &p_image);
	static std::vector<uint8_t> image_bytes(const ObjectRef &p_image);
	// Makes the image's get_data answer p_length bytes (nullopt: its true data).
	static void image_fake_data_length(const ObjectRef &p_image, std::optional<int64_t> p_length);

	// Calls a bound extension method through the Variant path...
	CallResult call(const ObjectRef &p_object, const std::string &p_method, const std::vector<Value> &p_args);
	// ...or the pointer path, converting each value to the argument's declared
	// type (Ref<Image> as an engine reference, packed arrays, Color, double,
	// int64, bool as one byte).
	CallResult ptrcall(const ObjectRef &p_object, const std::string &p_method, const std::vector<Value> &p_args);

	// Bookkeeping for leak and copy tests.
	static int64_t live_allocations(); // mem_alloc blocks not yet freed
	static int64_t live_objects();
	// Buffers made for packed arrays since start: a copy on write of a shared
	// array, a resize of an empty or shared one.
	static int64_t packed_array_buffers();

private:
	struct State;
	std::unique_ptr<State> state;
};

} // namespace standin
