// The host API: loading a library, the interface lookup, the levels, objects
// and images for hosts, and the two ways of calling an extension method.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine_internal.hpp"
#include "library_loader.hpp"

namespace standin {

namespace internal {

// The interface functions reach the engine's state through this pointer. The Engine constructor
// sets it, and the destructor clears it last, because unloading the library and destroying
// leftover objects still work on the state it points to.
EngineState *engine = nullptr;

// Without an engine the message is dropped, so a late mem_free after the engine has gone can still
// come through here.
void engine_error(const std::string &p_message) {
	if (engine) {
		engine->engine_errors.push_back(p_message);
	}
}

} // namespace internal

using namespace internal;

// Deriving from EngineState lets the other sources share the state through internal::engine, while
// hosts see just a forward-declared State behind a unique_ptr.
struct Engine::State : EngineState {};

namespace {

// The set is a function-local static and not part of the engine's state, so it outlives each
// Engine: a block that an earlier engine's library leaked still counts in live_allocations.
std::unordered_set<void *> &live_blocks() {
	static std::unordered_set<void *> blocks;
	return blocks;
}

void *mem_alloc(size_t p_bytes) {
	// std::malloc(0) may answer null, which a caller would take for lack of memory, so a request
	// for zero bytes is given a block of one.
	void *block = std::malloc(p_bytes ? p_bytes : 1);
	if (block) {
		live_blocks().insert(block);
	}
	return block;
}

void mem_free(void *p_ptr) {
	if (!p_ptr) {
		return;
	}
	// Erasing doubles as the ownership check. A foreign pointer, or one already freed and not
	// handed out again, is recorded as an engine error instead of reaching std::free, where it
	// would be undefined behaviour.
	if (live_blocks().erase(p_ptr) == 0) {
		engine_error("mem_free of a block that mem_alloc did not give.");
		return;
	}
	std::free(p_ptr);
}

void *mem_realloc(void *p_ptr, size_t p_bytes) {
	if (!p_ptr) {
		return mem_alloc(p_bytes);
	}
	// Shrinking to zero frees the block, so a null answer here does not mean that memory ran out.
	if (p_bytes == 0) {
		mem_free(p_ptr);
		return nullptr;
	}
	if (live_blocks().count(p_ptr) == 0) {
		engine_error("mem_realloc of a block that mem_alloc did not give.");
		return nullptr;
	}
	void *block = std::realloc(p_ptr, p_bytes);
	// When std::realloc fails the old block is still valid and still the caller's, so the set
	// keeps it and a later mem_free of it works.
	if (block) {
		// The erase has to come before the insert: a block resized in place keeps its address, and
		// the other order would drop it from the set.
		live_blocks().erase(p_ptr);
		live_blocks().insert(block);
	}
	return block;
}

// Keeps the description alone; the function, file, line and notify arguments are ignored. A null
// description is stored as an empty text, so there is one entry for each call made while an engine
// exists.
void print_error(const char *p_description, const char *, const char *, int32_t, GDExtensionBool) {
	if (engine) {
		engine->printed_errors.push_back(p_description ? p_description : "");
	}
}

void get_godot_version2(GDExtensionGodotVersion2 *r_godot_version) {
	*r_godot_version = engine->version;
}

// A binding layer reads the first words at this address to tell it from a 4.0
// interface table; aligned, as optimised builds place functions anyway.
__attribute__((aligned(16))) GDExtensionInterfaceFunctionPtr get_proc_address(const char *p_function_name) {
	// Counted before anything is decided, so lookups of hidden and unknown names count as well.
	engine->lookups += 1;
	const std::string name = p_function_name ? p_function_name : "";
	// The hidden names are tested before any table is searched, so a configuration can hide a
	// function from whichever source would have answered it.
	if (engine->config.hidden_functions.count(name)) {
		return nullptr;
	}
	// Built once, on the first lookup that gets this far. The casts erase each function's real
	// signature, so the caller has to cast the pointer back to the matching type before calling
	// it.
	static const std::map<std::string, GDExtensionInterfaceFunctionPtr> functions = {
		{ "get_godot_version2", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&get_godot_version2) },
		{ "mem_alloc", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&mem_alloc) },
		{ "mem_realloc", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&mem_realloc) },
		{ "mem_free", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&mem_free) },
		{ "print_error", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&print_error) },
	};
	auto found = functions.find(name);
	if (found != functions.end()) {
		return found->second;
	}
	if (GDExtensionInterfaceFunctionPtr function = find_value_function(name)) {
		return function;
	}
	return find_object_function(name);
}

// Builds the variant through the engine's own constructor for each type, choosing by the
// alternative the Value holds. The caller owns the result and has to pass it to variant_release,
// as make_native and Engine::call do.
void value_to_variant(const Value &p_value, VariantValue &r_variant) {
	struct Visitor {
		VariantValue &variant;
		void operator()(std::monostate) const { variant_init_nil(variant); }
		void operator()(bool p_value) const {
			GDExtensionBool value = p_value;
			variant_from_type(GDEXTENSION_VARIANT_TYPE_BOOL)(&variant, &value);
		}
		void operator()(int64_t p_value) const { variant_from_type(GDEXTENSION_VARIANT_TYPE_INT)(&variant, &p_value); }
		void operator()(double p_value) const { variant_from_type(GDEXTENSION_VARIANT_TYPE_FLOAT)(&variant, &p_value); }
		void operator()(const ColorValue &p_value) const {
			float color[4] = { p_value.r, p_value.g, p_value.b, p_value.a };
			variant_from_type(GDEXTENSION_VARIANT_TYPE_COLOR)(&variant, color);
		}
		void operator()(const std::string &p_value) const {
			std::string text = p_value;
			// The string points at a local copy that ends with this function, and StringValue has
			// no destructor, so the variant must not keep this pointer.
			StringValue string{ &text };
			variant_from_type(GDEXTENSION_VARIANT_TYPE_STRING)(&variant, &string);
		}
		void operator()(const std::vector<double> &p_value) const {
			PackedValue<double> array;
			packed_init(array, p_value);
			variant_from_type(GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY)(&variant, &array);
			// packed_init gave the local array one share, and PackedValue does not release itself;
			// without this call the buffer would leak.
			packed_release(array);
		}
		void operator()(const std::vector<uint8_t> &p_value) const {
			PackedValue<uint8_t> array;
			packed_init(array, p_value);
			variant_from_type(GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY)(&variant, &array);
			packed_release(array);
		}
		void operator()(const ObjectRef &p_value) const {
			Object *object = p_value.get();
			variant_from_type(GDEXTENSION_VARIANT_TYPE_OBJECT)(&variant, &object);
		}
	};
	std::visit(Visitor{ r_variant }, p_value);
}

// Copies the content out and leaves the variant to its owner, who still has to release it. Types
// without a Value alternative, such as StringName, come back as monostate, just like nil.
Value variant_to_value(const VariantValue &p_variant) {
	switch (p_variant.type) {
		case GDEXTENSION_VARIANT_TYPE_BOOL:
			return p_variant.boolean != 0;
		case GDEXTENSION_VARIANT_TYPE_INT:
			return p_variant.integer;
		case GDEXTENSION_VARIANT_TYPE_FLOAT:
			return p_variant.real;
		case GDEXTENSION_VARIANT_TYPE_COLOR:
			return ColorValue{ p_variant.color[0], p_variant.color[1], p_variant.color[2], p_variant.color[3] };
		case GDEXTENSION_VARIANT_TYPE_STRING:
			return *p_variant.string.text;
		case GDEXTENSION_VARIANT_TYPE_PACKED_FLOAT64_ARRAY:
			return packed_elements(p_variant.reals);
		case GDEXTENSION_VARIANT_TYPE_PACKED_BYTE_ARRAY:
			return packed_elements(p_variant.bytes);
		case GDEXTENSION_VARIANT_TYPE_OBJECT:
			// The new ObjectRef takes a reference of its own, so the object outlives the variant
			// when the caller releases it afterwards.
			return ObjectRef(p_variant.object);
		default:
			return std::monostate();
	}
}

// A native value of a declared type, as the pointer path passes it.
struct NativeValue {
	// Room for the largest value passed here, with the alignment its pointers need. Starting from
	// zeros matters: a type that no conversion or constructor fills then reads as zero or a null
	// pointer instead of stray bytes.
	alignas(8) unsigned char bytes[24] = {};
	GDExtensionVariantType type = GDEXTENSION_VARIANT_TYPE_NIL;
	bool engine_reference = false;

	NativeValue() = default;
	// The bytes may own a text, a buffer share or a reference, so a copy would release them twice.
	// With no copy or move, a vector of these has to be created at its final size.
	NativeValue(const NativeValue &) = delete;
	NativeValue &operator=(const NativeValue &) = delete;
	~NativeValue() {
		// A counted reference is given back through drop_reference; everything else goes to the
		// destructor of its variant type, if it has one.
		if (engine_reference) {
			Object *object = *reinterpret_cast<Object **>(bytes);
			// The library ran between filling and releasing this value and may have destroyed the
			// object or replaced the pointer, so it is tested before a reference is dropped.
			if (object_is_live(object)) {
				drop_reference(object);
			}
		} else if (GDExtensionPtrDestructor destructor = ptr_destructor(type)) {
			destructor(bytes);
		}
	}
};

// Goes by the declared class and not by the object passed: an argument declared as Image is
// counted, while one declared as plain Object is not, even when an Image is handed over.
bool holds_reference_counted(const PropertyDescription &p_property) {
	return p_property.type == GDEXTENSION_VARIANT_TYPE_OBJECT && class_derives(p_property.class_name, "RefCounted");
}

// Converts a host value to the declared type by the engine's own conversion;
// a bool given an integer keeps its low byte, so hosts can pass any byte.
void make_native(const Value &p_value, const PropertyDescription &p_property, NativeValue &r_native) {
	r_native.type = p_property.type;
	if (p_property.type == GDEXTENSION_VARIANT_TYPE_NIL) {
		return;
	}
	if (p_property.type == GDEXTENSION_VARIANT_TYPE_BOOL && std::holds_alternative<int64_t>(p_value)) {
		// An integer 258 arrives as byte 2, a value that a C++ bool could not carry to the
		// library.
		r_native.bytes[0] = uint8_t(std::get<int64_t>(p_value));
		return;
	}
	VariantValue variant;
	value_to_variant(p_value, variant);
	GDExtensionTypeFromVariantConstructorFunc convert = variant_to_type(p_property.type);
	if (convert) {
		convert(r_native.bytes, &variant);
	}
	variant_release(variant);
	// Releasing the variant gave up its hold on the object. The host's ObjectRef inside p_value
	// keeps the object alive until the argument takes its own reference here.
	if (holds_reference_counted(p_property)) {
		Object *&object = *reinterpret_cast<Object **>(r_native.bytes);
		// If the reference is refused the argument becomes null, so the library never gets an
		// object it holds no reference to and the destructor has none to give back.
		if (object && !object_reference(object)) {
			object = nullptr;
		}
		r_native.engine_reference = true;
	}
}

// The return slot is constructed before the call because the library assigns over an existing
// value; for a String or packed array that means replacing a valid empty one. A type without a
// constructor keeps its zero bytes.
void make_return(GDExtensionVariantType p_type, NativeValue &r_native) {
	r_native.type = p_type;
	if (GDExtensionPtrConstructor constructor = ptr_constructor(p_type, 0)) {
		constructor(r_native.bytes, nullptr);
	}
}

// The native value stays the owner of its bytes and frees them in its destructor; the Value
// returned is a separate copy. A type that has no variant constructor gives an empty Value.
Value native_to_value(NativeValue &p_native) {
	GDExtensionVariantFromTypeConstructorFunc convert = variant_from_type(p_native.type);
	if (!convert) {
		return std::monostate();
	}
	VariantValue variant;
	convert(&variant, p_native.bytes);
	Value value = variant_to_value(variant);
	variant_release(variant);
	return value;
}

// Both pointers lead into the vectors of the class record, so they hold only while the class stays
// registered and gains no methods.
struct FoundMethod {
	const MethodDescription *description = nullptr;
	const ExtensionMethod *method = nullptr;
};

// Walks from the object's own class up through its parents and stops at the first match, so a
// derived extension class hides a parent's method of the same name. Engine classes have no record
// in the map and are stepped over.
FoundMethod find_method(const Object *p_object, const std::string &p_method) {
	for (std::string name = object_class(p_object); !name.empty(); name = parent_of(name)) {
		auto found = engine->classes.find(name);
		if (found == engine->classes.end()) {
			continue;
		}
		const ExtensionClass &record = found->second;
		for (size_t i = 0; i < record.methods.size(); ++i) {
			if (record.description.methods[i].name == p_method) {
				// The two vectors run in parallel, so the index found by name in the description
				// also selects the function pointers.
				return { &record.description.methods[i], &record.methods[i] };
			}
		}
	}
	return {};
}

// The extension's instance behind a host reference, or the call error that refuses it.
bool find_call_target(
		const ObjectRef &p_object, const std::string &p_method, FoundMethod &r_found, CallResult &r_result) {
	// Liveness comes first because the steps below read through the pointer, and a host may still
	// hold a plain Object that the engine has already freed.
	if (!object_is_live(p_object.get())) {
		r_result.error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
		return false;
	}
	r_found = find_method(p_object.get(), p_method);
	if (!r_found.method) {
		r_result.error.error = GDEXTENSION_CALL_ERROR_INVALID_METHOD;
		return false;
	}
	// The class has the method, but the library attached no instance to this object, so there is
	// nothing to pass to the method as its receiver.
	if (!p_object.get()->extension_instance) {
		r_result.error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
		return false;
	}
	return true;
}

// The engine is built without exceptions: one that leaves a method of the
// library ends the process (std::terminate), as it would end the engine.
template <typename Call> void call_into_library(const Call &p_call) noexcept {
	p_call();
}

// Filters the references that hosts pass to the static accessors, which answer zero, null, false
// or an empty value when the object is gone.
Object *live_object(const ObjectRef &p_object) {
	return object_is_live(p_object.get()) ? p_object.get() : nullptr;
}

} // namespace

const MethodDescription *ClassDescription::find_method(const std::string &p_name) const {
	for (const MethodDescription &method : methods) {
		if (method.name == p_name) {
			return &method;
		}
	}
	return nullptr;
}

// Uses object_init_ref and not object_reference because a new RefCounted object already counts 1
// before anyone holds it; simply adding one would leave a count that never returns to zero. A dead
// object or a refused reference leaves this ObjectRef null.
ObjectRef::ObjectRef(Object *p_object) {
	if (object_is_live(p_object) && (!p_object->ref_counted || object_init_ref(p_object))) {
		object = p_object;
	}
}

// The source already holds a reference, so the copy adds a plain one. Copying a reference to an
// object that has since been freed gives null.
ObjectRef::ObjectRef(const ObjectRef &p_other) {
	if (object_is_live(p_other.object) && (!p_other.object->ref_counted || object_reference(p_other.object))) {
		object = p_other.object;
	}
}

ObjectRef::ObjectRef(ObjectRef &&p_other) noexcept : object(p_other.object) {
	p_other.object = nullptr;
}

// The parameter is taken by value, so the previous object leaves with it and is dropped when it is
// destroyed. This one operator serves copies, moves and self-assignment.
ObjectRef &ObjectRef::operator=(ObjectRef p_other) noexcept {
	std::swap(object, p_other.object);
	return *this;
}

ObjectRef::~ObjectRef() {
	reset();
}

void ObjectRef::reset() {
	Object *previous = object;
	// Cleared before the reference is dropped, so a second reset, or the destructor after a reset,
	// finds nothing to drop again.
	object = nullptr;
	// After the engine has gone, or freed a plain Object, there is nothing to drop.
	if (object_is_live(previous)) {
		drop_reference(previous);
	}
}

Engine::Engine(EngineConfig p_config) : state(std::make_unique<State>()) {
	// Aborts instead of reporting: replacing the pointer would send the first engine's library to
	// the wrong state.
	if (internal::engine) {
		std::fprintf(stderr, "standin::Engine: only one engine may exist at a time\n");
		std::abort();
	}
	internal::engine = state.get();
	state->config = std::move(p_config);
	const Version &version = state->config.version;
	state->version_string = "Godot Engine v" + std::to_string(version.major) + "." + std::to_string(version.minor) +
			"." + std::to_string(version.patch) + ".stable.standin";
	state->version.major = version.major;
	state->version.minor = version.minor;
	state->version.patch = version.patch;
	// One byte each for minor and patch below the major number: 4.5.0 becomes 0x040500. A minor or
	// patch above 255 would run into the next part.
	state->version.hex = (version.major << 16) | (version.minor << 8) | version.patch;
	state->version.status = "stable";
	state->version.build = "standin";
	state->version.hash = "";
	state->version.timestamp = 0;
	// Points into version_string, which must therefore stay unchanged as long as the library may
	// read the version.
	state->version.string = state->version_string.c_str();
	// The legacy table reports 4.0 whatever version is configured, taking just the patch number
	// from the configuration. It is always filled but handed out only when legacy_interface_4_0 is
	// set.
	state->legacy.version_major = 4;
	state->legacy.version_minor = 0;
	state->legacy.version_patch = version.patch;
	state->legacy.version_string = state->version_string.c_str();
	state->legacy.mem_alloc = mem_alloc;
	state->legacy.mem_realloc = mem_realloc;
	state->legacy.mem_free = mem_free;
	state->legacy.print_error = print_error;
}

Engine::~Engine() {
	// The library goes first, while its objects and the engine pointer still exist for its
	// deinitialization to use. What remains after that is destroyed without it.
	unload_extension();
	while (!state->objects.empty()) {
		// Takes the first object afresh each round, since destroying one changes the set and would
		// invalidate a running iterator.
		destroy_object(*state->objects.begin());
	}
	internal::engine = nullptr;
}

bool Engine::load_extension(const std::string &p_path, const std::string &p_entry_symbol) {
	// The entry pointer marks a library as loaded, linked ones included; unload_extension clears
	// it and makes room for the next.
	if (state->entry) {
		state->load_error = "a library is already loaded";
		return false;
	}
	void *handle = open_library(p_path, state->load_error);
	if (!handle) {
		return false;
	}
	void *entry = find_library_symbol(handle, p_entry_symbol);
	if (!entry) {
		state->load_error = "entry symbol '" + p_entry_symbol + "' not found in " + p_path;
		close_library(handle);
		return false;
	}
	// Stored before the entry runs, so that unload_extension can close the library if the entry
	// fails.
	state->library_handle = handle;
	state->library_path = p_path;
	state->entry_symbol = p_entry_symbol;
	if (!load_linked_extension(reinterpret_cast<GDExtensionInitializationFunction>(entry))) {
		// A failed entry may already have registered classes or callbacks; unloading removes them
		// along with the library. The load_error set by load_linked_extension is kept.
		unload_extension();
		return false;
	}
	return true;
}

bool Engine::load_linked_extension(GDExtensionInitializationFunction p_entry) {
	// Stays set even if the entry answers false, so call_entry_again can try once more; a later
	// load_extension is refused until unload_extension has run.
	state->entry = p_entry;
	if (call_entry_again()) {
		return true;
	}
	state->load_error = "GDExtension initialization function '" + state->entry_symbol + "' returned an error.";
	return false;
}

bool Engine::call_entry_again() {
	if (!state->entry) {
		return false;
	}
	// Cleared so that nothing from an earlier call shows through if the entry leaves fields unset.
	// The level depths are not touched.
	state->record = {};
	// In legacy mode the table's own address travels in place of the function pointer, and the
	// library has to recognise it by its content.
	GDExtensionInterfaceGetProcAddress lookup = state->config.legacy_interface_4_0
			? reinterpret_cast<GDExtensionInterfaceGetProcAddress>(&state->legacy)
			: &get_proc_address;
	return state->entry(lookup, &state->library_token, &state->record) != 0;
}

const std::string &Engine::load_error() const {
	return state->load_error;
}

const GDExtensionInitialization &Engine::initialization_record() const {
	return state->record;
}

void Engine::initialize_level(GDExtensionInitializationLevel p_level) {
	// Levels below the record's minimum are skipped: with a minimum of scene (2), core (0) and
	// servers (1) never reach the library.
	if (!state->entry || !state->record.initialize || p_level < 0 || p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL ||
			p_level < state->record.minimum_initialization_level) {
		return;
	}
	// A depth and not a flag: a level initialized twice can be deinitialized twice.
	state->level_depth[p_level] += 1;
	// Set just for the duration of the callback, so a class registered meanwhile can be tied to
	// this level; -1 means that no level is running.
	state->current_level = p_level;
	state->record.initialize(state->record.userdata, p_level);
	state->current_level = -1;
}

void Engine::deinitialize_level(GDExtensionInitializationLevel p_level) {
	// A depth of zero means the level was not initialized or is already undone, so the library
	// gets no deinitialization without an initialization before it.
	if (!state->entry || !state->record.deinitialize || p_level < 0 ||
			p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL || state->level_depth[p_level] == 0) {
		return;
	}
	state->level_depth[p_level] -= 1;
	state->current_level = p_level;
	state->record.deinitialize(state->record.userdata, p_level);
	state->current_level = -1;
}

void Engine::initialize_all_levels() {
	for (int level = GDEXTENSION_INITIALIZATION_CORE; level < GDEXTENSION_MAX_INITIALIZATION_LEVEL; ++level) {
		initialize_level(GDExtensionInitializationLevel(level));
	}
}

void Engine::deinitialize_all_levels() {
	for (int level = GDEXTENSION_MAX_INITIALIZATION_LEVEL - 1; level >= GDEXTENSION_INITIALIZATION_CORE; --level) {
		deinitialize_level(GDExtensionInitializationLevel(level));
	}
}

void Engine::unload_extension() {
	// Makes repeated calls harmless; the destructor relies on this when the host has already
	// unloaded.
	if (!state->entry) {
		return;
	}
	for (int level = GDEXTENSION_MAX_INITIALIZATION_LEVEL - 1; level >= GDEXTENSION_INITIALIZATION_CORE; --level) {
		while (state->level_depth[level] > 0) {
			deinitialize_level(GDExtensionInitializationLevel(level));
		}
	}
	// Nothing may call into the library once it is gone.
	for (Object *object : std::vector<Object *>(state->objects.begin(), state->objects.end())) {
		detach_library(object);
	}
	// Every level has been deinitialized by now, so a class still listed is one the library failed
	// to unregister. Each is reported before the list is cleared.
	for (const auto &entry : state->classes) {
		engine_error("Class '" + entry.first + "' was still registered when its library was unloaded.");
	}
	// The class records and this callback hold pointers into the library, so they are dropped
	// before it is closed.
	state->classes.clear();
	state->classes_used_callback = nullptr;
	state->entry = nullptr; // the record stays as the entry left it, for inspection
	// A linked entry has no handle, so there is neither a library to close nor a mapping to check.
	if (state->library_handle) {
		close_library(state->library_handle);
		state->library_handle = nullptr;
		// dlclose does not promise to unmap a library, for instance while another handle keeps it
		// open, so the outcome is checked and recorded.
		if (library_still_mapped(state->library_path)) {
			engine_error("The library is still mapped after it was closed: " + state->library_path);
		}
	}
}

const std::vector<std::string> &Engine::printed_errors() const {
	return state->printed_errors;
}

const std::vector<std::string> &Engine::engine_errors() const {
	return state->engine_errors;
}

int64_t Engine::interface_lookups() const {
	return state->lookups;
}

bool Engine::has_class(const std::string &p_name) const {
	return is_engine_class(p_name) || state->classes.count(p_name) != 0;
}

// The pointer leads into the class map, so it is good only until the class is unregistered or the
// library unloaded.
const ClassDescription *Engine::find_extension_class(const std::string &p_name) const {
	auto found = state->classes.find(p_name);
	return found == state->classes.end() ? nullptr : &found->second.description;
}

std::vector<std::string> Engine::classes_used_report() const {
	if (!state->classes_used_callback) {
		return {};
	}
	// The callback gets a constructed, empty array to fill. The names are copied out before the
	// array is released, and without a callback the report is empty.
	PackedValue<std::string> names;
	packed_init(names, {});
	state->classes_used_callback(&names);
	std::vector<std::string> report = packed_elements(names);
	packed_release(names);
	return report;
}

ObjectRef Engine::instantiate(const std::string &p_class_name) {
	if (is_engine_class(p_class_name)) {
		return ObjectRef(new_object(p_class_name));
	}
	auto found = state->classes.find(p_class_name);
	if (found == state->classes.end() || !found->second.callbacks.create_instance_func) {
		engine_error("Cannot instantiate '" + p_class_name + "'.");
		return ObjectRef();
	}
	const GDExtensionClassCreationInfo4 &callbacks = found->second.callbacks;
	// The library creates the engine object itself and returns it; the ObjectRef then takes its
	// first reference. The true argument asks for the post-initialize notification.
	return ObjectRef(static_cast<Object *>(callbacks.create_instance_func(callbacks.class_userdata, true)));
}

ObjectRef Engine::new_image(
		int32_t p_width, int32_t p_height, int32_t p_format, bool p_mipmaps, std::vector<uint8_t> p_bytes) {
	const int64_t size = image_data_size(p_width, p_height, p_format, p_mipmaps);
	// The bytes must fit exactly or be left out: a 4x4 image with four bytes per pixel and no
	// mipmaps takes 64 bytes, while an empty vector gives 64 zeros and any other length gives
	// null.
	if (size < 0 || (!p_bytes.empty() && int64_t(p_bytes.size()) != size)) {
		return ObjectRef();
	}
	p_bytes.resize(size_t(size));
	Object *image = new_object("Image");
	image->image.width = p_width;
	image->image.height = p_height;
	image->image.format = p_format;
	image->image.mipmaps = p_mipmaps;
	packed_init(image->image.data, std::move(p_bytes));
	return ObjectRef(image);
}

void *Engine::extension_instance(const ObjectRef &p_object) {
	const Object *object = live_object(p_object);
	return object ? object->extension_instance : nullptr;
}

// Plain Objects are not counted, so they answer 0, as do references to freed objects.
int32_t Engine::reference_count(const ObjectRef &p_object) {
	const Object *object = live_object(p_object);
	return object && object->ref_counted ? int32_t(object->reference_count) : 0;
}

std::string Engine::class_of(const ObjectRef &p_object) {
	const Object *object = live_object(p_object);
	return object ? object_class(object) : std::string();
}

uint64_t Engine::instance_id(const ObjectRef &p_object) {
	const Object *object = live_object(p_object);
	return object ? object->instance_id : 0;
}

std::string Engine::text_form(const ObjectRef &p_object) {
	const Object *object = live_object(p_object);
	if (!object) {
		return std::string();
	}
	if (object->extension_instance) {
		// The record can be missing when the class was unregistered while its object lived on; the
		// default form is used then.
		auto found = internal::engine->classes.find(object->extension_class);
		if (found != internal::engine->classes.end() && found->second.callbacks.to_string_func) {
			// The callback gets a constructed String to replace.
			StringValue text{ new std::string() };
			// Starts false, so a callback that leaves it alone gets the default text form.
			GDExtensionBool valid = false;
			found->second.callbacks.to_string_func(object->extension_instance, &valid, &text);
			const std::string answer = text_of(&text);
			// The callback may have replaced the text, so the String is destroyed as it now
			// stands, after the answer has been copied.
			ptr_destructor(GDEXTENSION_VARIANT_TYPE_STRING)(&text);
			if (valid) {
				return answer;
			}
		}
	}
	return "<" + object_class(object) + "#" + std::to_string(object->instance_id) + ">";
}

// Every Object carries an ImageData, so a live object that is not an Image answers from the
// defaults: zero sizes, format 0 and no mipmaps.
int32_t Engine::image_width(const ObjectRef &p_image) {
	const Object *object = live_object(p_image);
	return object ? object->image.width : 0;
}

int32_t Engine::image_height(const ObjectRef &p_image) {
	const Object *object = live_object(p_image);
	return object ? object->image.height : 0;
}

int32_t Engine::image_format(const ObjectRef &p_image) {
	const Object *object = live_object(p_image);
	return object ? object->image.format : 0;
}

bool Engine::image_has_mipmaps(const ObjectRef &p_image) {
	const Object *object = live_object(p_image);
	return object && object->image.mipmaps;
}

// Returns a copy of the stored bytes; a length set through image_fake_data_length does not affect
// it.
std::vector<uint8_t> Engine::image_bytes(const ObjectRef &p_image) {
	const Object *object = live_object(p_image);
	return object ? packed_elements(object->image.data) : std::vector<uint8_t>();
}

void Engine::image_fake_data_length(const ObjectRef &p_image, std::optional<int64_t> p_length) {
	if (Object *object = live_object(p_image)) {
		object->image.fake_data_length = p_length;
	}
}

CallResult Engine::call(const ObjectRef &p_object, const std::string &p_method, const std::vector<Value> &p_args) {
	CallResult result;
	FoundMethod found;
	if (!find_call_target(p_object, p_method, found, result)) {
		return result;
	}
	// Created at full size because argument_pointers keeps addresses into it, which growth would
	// invalidate.
	std::vector<VariantValue> arguments(p_args.size());
	std::vector<GDExtensionConstVariantPtr> argument_pointers;
	for (size_t i = 0; i < p_args.size(); ++i) {
		value_to_variant(p_args[i], arguments[i]);
		argument_pointers.push_back(&arguments[i]);
	}
	VariantValue returned;
	// The library needs a valid variant to assign to, and if the method fails without writing one,
	// nil can still be read and released.
	variant_init_nil(returned);
	call_into_library([&] {
		// The argument count is passed on unchecked, so judging too few or too many is left to the
		// library, which answers through result.error.
		found.method->call(found.method->userdata, p_object.get()->extension_instance, argument_pointers.data(),
				GDExtensionInt(p_args.size()), &returned, &result.error);
	});
	// Read before the release, since the conversion copies out of the variant.
	result.result = variant_to_value(returned);
	variant_release(returned);
	for (VariantValue &argument : arguments) {
		variant_release(argument);
	}
	return result;
}

CallResult Engine::ptrcall(const ObjectRef &p_object, const std::string &p_method, const std::vector<Value> &p_args) {
	CallResult result;
	FoundMethod found;
	if (!find_call_target(p_object, p_method, found, result)) {
		return result;
	}
	const std::vector<PropertyDescription> &declared = found.description->arguments;
	// The engine always passes every declared argument; missing ones are the type's zero value.
	std::vector<NativeValue> arguments(declared.size());
	std::vector<GDExtensionConstTypePtr> argument_pointers;
	for (size_t i = 0; i < declared.size(); ++i) {
		// With three declared arguments and one given, the last two are made from an empty Value.
		// Values beyond the declared ones are ignored without an error.
		make_native(i < p_args.size() ? p_args[i] : Value(), declared[i], arguments[i]);
		argument_pointers.push_back(arguments[i].bytes);
	}
	NativeValue returned;
	if (found.description->has_return_value) {
		make_return(found.description->return_value.type, returned);
	}
	call_into_library([&] {
		// This path has no error argument, so once the target is found result.error stays
		// GDEXTENSION_CALL_OK. A method without a return value gets a null pointer to write to.
		found.method->ptrcall(found.method->userdata, p_object.get()->extension_instance, argument_pointers.data(),
				found.description->has_return_value ? returned.bytes : nullptr);
	});
	// Copies the result out first; the return slot and the arguments then release what they own as
	// they go out of scope.
	result.result = native_to_value(returned);
	return result;
}

int64_t Engine::live_allocations() {
	return int64_t(live_blocks().size());
}

// Counts the current engine's objects and is 0 when there is none, unlike live_allocations, which
// carries on across engines.
int64_t Engine::live_objects() {
	return internal::engine ? int64_t(internal::engine->objects.size()) : 0;
}

int64_t Engine::packed_array_buffers() {
	return packed_buffer_count();
}

} // namespace standin
