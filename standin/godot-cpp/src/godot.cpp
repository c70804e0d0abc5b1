/*
 * Connects the extension library to the engine: it loads the engine's interface functions into
 * global pointers, then runs the library's hooks as the engine moves through its initialization
 * levels. An entry point fills an InitObject and calls init(), which leads to start(). The first
 * accepted entry loads the interface, the library handle and the builtin bindings, which later
 * entries share. Each accepted entry gets its own LevelHooks record, which the engine passes back
 * to level_up() and level_down(). These two keep a count for each level that decides when ClassDB
 * drops the level's classes.
 */
#include <godot_cpp/godot.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <standin/legacy_interface_4_0.h>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include "builtin_bindings.hpp"

namespace godot {

namespace internal {

// Set in start() only after the whole interface has loaded, so a refused entry leaves it null.
GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address = nullptr;
// The handle of the first accepted entry. It is used for registrations with the engine even while
// a later entry's hooks are running.
GDExtensionClassLibraryPtr library = nullptr;
void *token = nullptr;
// Filled by look_up_interface() before the version is judged, so it also holds the version of an
// engine that is then refused.
GDExtensionGodotVersion2 godot_version = {};

// These pointers are null until look_up_interface() fills them. Code that calls through them does
// not test them, so nothing that needs the engine may run before start() has succeeded, static
// constructors included.
GDExtensionInterfacePrintError gdextension_interface_print_error = nullptr;
GDExtensionInterfaceGetGodotVersion2 gdextension_interface_get_godot_version2 = nullptr;
GDExtensionInterfaceMemAlloc gdextension_interface_mem_alloc = nullptr;
GDExtensionInterfaceMemRealloc gdextension_interface_mem_realloc = nullptr;
GDExtensionInterfaceMemFree gdextension_interface_mem_free = nullptr;
GDExtensionInterfaceVariantNewCopy gdextension_interface_variant_new_copy = nullptr;
GDExtensionInterfaceVariantNewNil gdextension_interface_variant_new_nil = nullptr;
GDExtensionInterfaceVariantDestroy gdextension_interface_variant_destroy = nullptr;
GDExtensionInterfaceVariantGetType gdextension_interface_variant_get_type = nullptr;
GDExtensionInterfaceGetVariantFromTypeConstructor gdextension_interface_get_variant_from_type_constructor = nullptr;
GDExtensionInterfaceGetVariantToTypeConstructor gdextension_interface_get_variant_to_type_constructor = nullptr;
GDExtensionInterfaceVariantGetPtrConstructor gdextension_interface_variant_get_ptr_constructor = nullptr;
GDExtensionInterfaceVariantGetPtrDestructor gdextension_interface_variant_get_ptr_destructor = nullptr;
GDExtensionInterfaceVariantGetPtrBuiltinMethod gdextension_interface_variant_get_ptr_builtin_method = nullptr;
GDExtensionInterfaceStringNewWithLatin1Chars gdextension_interface_string_new_with_latin1_chars = nullptr;
GDExtensionInterfaceStringNewWithUtf8Chars gdextension_interface_string_new_with_utf8_chars = nullptr;
GDExtensionInterfaceStringToUtf8Chars gdextension_interface_string_to_utf8_chars = nullptr;
GDExtensionInterfaceStringNameNewWithLatin1Chars gdextension_interface_string_name_new_with_latin1_chars = nullptr;
GDExtensionInterfacePackedByteArrayOperatorIndex gdextension_interface_packed_byte_array_operator_index = nullptr;
GDExtensionInterfacePackedByteArrayOperatorIndexConst gdextension_interface_packed_byte_array_operator_index_const =
		nullptr;
GDExtensionInterfacePackedFloat64ArrayOperatorIndex gdextension_interface_packed_float64_array_operator_index = nullptr;
GDExtensionInterfacePackedFloat64ArrayOperatorIndexConst
		gdextension_interface_packed_float64_array_operator_index_const = nullptr;
GDExtensionInterfaceObjectMethodBindPtrcall gdextension_interface_object_method_bind_ptrcall = nullptr;
GDExtensionInterfaceObjectDestroy gdextension_interface_object_destroy = nullptr;
GDExtensionInterfaceObjectGetInstanceBinding gdextension_interface_object_get_instance_binding = nullptr;
GDExtensionInterfaceObjectSetInstanceBinding gdextension_interface_object_set_instance_binding = nullptr;
GDExtensionInterfaceObjectFreeInstanceBinding gdextension_interface_object_free_instance_binding = nullptr;
GDExtensionInterfaceObjectSetInstance gdextension_interface_object_set_instance = nullptr;
GDExtensionInterfaceObjectCastTo gdextension_interface_object_cast_to = nullptr;
GDExtensionInterfaceObjectGetInstanceId gdextension_interface_object_get_instance_id = nullptr;
GDExtensionInterfaceRefGetObject gdextension_interface_ref_get_object = nullptr;
GDExtensionInterfaceRefSetObject gdextension_interface_ref_set_object = nullptr;
GDExtensionInterfaceClassdbConstructObject2 gdextension_interface_classdb_construct_object2 = nullptr;
GDExtensionInterfaceClassdbGetMethodBind gdextension_interface_classdb_get_method_bind = nullptr;
GDExtensionInterfaceClassdbGetClassTag gdextension_interface_classdb_get_class_tag = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClass5 gdextension_interface_classdb_register_extension_class5 = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassMethod gdextension_interface_classdb_register_extension_class_method =
		nullptr;
GDExtensionInterfaceClassdbUnregisterExtensionClass gdextension_interface_classdb_unregister_extension_class = nullptr;
GDExtensionInterfaceEditorRegisterGetClassesUsedCallback
		gdextension_interface_editor_register_get_classes_used_callback = nullptr;

// The last argument tells the engine not to raise an editor notification as well. The print_error
// pointer must already be set, which look_up_interface() sees to before its first refusal.
void print_error(const char *p_message, const char *p_function, const char *p_file, int32_t p_line) {
	gdextension_interface_print_error(p_message, p_function, p_file, p_line, false);
}

// Looks the method up on first use and keeps the pointer. Two threads may both find null and both
// look it up; they ask for the same names, so either store will do. A failed lookup stores null,
// which means that the next call asks the engine again.
GDExtensionMethodBindPtr CachedMethodBind::get() {
	// The acquire pairs with the release store below, so a thread that sees the pointer also sees
	// what the storing thread had written before it.
	GDExtensionMethodBindPtr found = bind.load(std::memory_order_acquire);
	if (found == nullptr) {
		const StringName class_string_name(class_name);
		const StringName method_string_name(method_name);
		// The stand-in engine does not check method hashes.
		found = gdextension_interface_classdb_get_method_bind(
				class_string_name._native_ptr(), method_string_name._native_ptr(), 0);
		bind.store(found, std::memory_order_release);
	}
	return found;
}

// Works as CachedMethodBind::get() does, with a class name alone: lock-free, perhaps looked up
// more than once, and asked for again as long as the engine answers null.
void *CachedClassTag::get() {
	void *found = tag.load(std::memory_order_acquire);
	if (found == nullptr) {
		const StringName class_string_name(class_name);
		found = gdextension_interface_classdb_get_class_tag(class_string_name._native_ptr());
		tag.store(found, std::memory_order_release);
	}
	return found;
}

} // namespace internal

// What the engine hands back to the level hooks as their user data: one
// entry's configuration.
struct GDExtensionBinding::LevelHooks {
	// Never null in a kept record, because start() refuses an entry without it. The callback for
	// leaving a level may be null and is tested before use.
	Callback on_level_up;
	Callback on_level_down;
	GDExtensionInitializationLevel lowest_level;
};

namespace {

// The interface is looked up by the first entry that the engine accepts and
// never again.
bool interface_ready = false;
// How often each level has been initialized and not yet deinitialized.
int level_depth[MODULE_INITIALIZATION_LEVEL_MAX] = {};

// The binding layer was made for this engine version and no older one.
constexpr uint32_t BUILT_FOR_MAJOR = 4;
constexpr uint32_t BUILT_FOR_MINOR = 5;
// Appears in the refusal message only. The comparison stops at the minor version, so the engine's
// patch number never causes a refusal.
constexpr uint32_t BUILT_FOR_PATCH = 0;

// Always returns false, so that a caller can report and give up in one return statement. The line
// is passed in because __LINE__ in here would name this function and not the place of the refusal.
GDExtensionBool refuse(const char *p_message, const char *p_function, int32_t p_line) {
	internal::print_error(p_message, p_function, __FILE__, p_line);
	return false;
}

// Looks an interface function up into its pointer, or reports the one missing.
#define STANDIN_LOOK_UP(m_name, m_type)                                                                                \
	internal::gdextension_interface_##m_name = reinterpret_cast<m_type>(p_lookup(#m_name));                            \
	if (internal::gdextension_interface_##m_name == nullptr) {                                                         \
		return refuse("Unable to load GDExtension interface function " #m_name "()", __func__, __LINE__);              \
	}

// Tells a 4.0 engine's interface table, which such an engine hands over in
// place of a lookup function, by its leading version fields. Copied out, not
// read in place: a function's address need not be aligned.
const StandinLegacyInterface40 *as_legacy_interface(GDExtensionInterfaceGetProcAddress p_lookup) {
	// The pointer is treated as the address of data, since it may point to a table and not to
	// code. Nothing is called through it at this stage.
	const void *address = reinterpret_cast<const void *>(p_lookup);
	uint32_t version[2];
	std::memcpy(version, address, sizeof(version));
	// Both fields must match: 4 followed by 0 gives the table, while any other pair gives null and
	// the pointer is then used as a lookup function.
	return version[0] == 4 && version[1] == 0 ? static_cast<const StandinLegacyInterface40 *>(address) : nullptr;
}

// The engine's version, then every interface function the layer uses. False,
// after reporting why, when the engine cannot have the library.
GDExtensionBool look_up_interface(GDExtensionInterfaceGetProcAddress p_lookup) {
	// This has to come before the first call of p_lookup. With a 4.0 engine the pointer leads to a
	// table, and calling it would execute data.
	if (const StandinLegacyInterface40 *legacy = as_legacy_interface(p_lookup)) {
		// Taken from the table because refuse() reports through this pointer and the usual lookup
		// is not available here.
		internal::gdextension_interface_print_error = legacy->print_error;
		return refuse("Cannot load a GDExtension built for Godot 4.1+ in Godot 4.0.", __func__, __LINE__);
	}
	// Needed first: every later refusal is reported through it.
	internal::gdextension_interface_print_error =
			reinterpret_cast<GDExtensionInterfacePrintError>(p_lookup("print_error"));
	// Without print_error there is no way to report through the engine, so the message goes to
	// standard output and refuse() is not used.
	if (internal::gdextension_interface_print_error == nullptr) {
		std::printf("ERROR: Unable to load GDExtension interface function print_error().\n");
		return false;
	}

	// The version is fetched ahead of the other functions so that an older engine is refused with
	// a message about its version, not with the name of whichever function it happens to lack.
	STANDIN_LOOK_UP(get_godot_version2, GDExtensionInterfaceGetGodotVersion2);
	internal::gdextension_interface_get_godot_version2(&internal::godot_version);
	const GDExtensionGodotVersion2 &engine = internal::godot_version;
	// The minor version counts only when the major versions are equal. Engine 4.4 is too old, as 4
	// < 5; 3.9 is too old, as 3 < 4; 5.0 is accepted, since the majors differ and 5 < 4 is false,
	// although its minor version is below 5.
	const bool too_old =
			engine.major != BUILT_FOR_MAJOR ? engine.major < BUILT_FOR_MAJOR : engine.minor < BUILT_FOR_MINOR;
	if (too_old) {
		char message[128];
		// The size argument bounds the write: a longer text would be cut off and still end in a
		// zero byte.
		std::snprintf(message, sizeof(message),
				"Cannot load a GDExtension built for Godot %d.%d.%d using an older version of Godot (%d.%d.%d).",
				int(BUILT_FOR_MAJOR), int(BUILT_FOR_MINOR), int(BUILT_FOR_PATCH), int(engine.major), int(engine.minor),
				int(engine.patch));
		return refuse(message, __func__, __LINE__);
	}

	// Each of these lines returns from the function at the first missing name. Pointers stored
	// before that stay set, but start() leaves interface_ready false, so the next entry loads
	// everything again.
	STANDIN_LOOK_UP(mem_alloc, GDExtensionInterfaceMemAlloc);
	STANDIN_LOOK_UP(mem_realloc, GDExtensionInterfaceMemRealloc);
	STANDIN_LOOK_UP(mem_free, GDExtensionInterfaceMemFree);
	STANDIN_LOOK_UP(variant_new_copy, GDExtensionInterfaceVariantNewCopy);
	STANDIN_LOOK_UP(variant_new_nil, GDExtensionInterfaceVariantNewNil);
	STANDIN_LOOK_UP(variant_destroy, GDExtensionInterfaceVariantDestroy);
	STANDIN_LOOK_UP(variant_get_type, GDExtensionInterfaceVariantGetType);
	STANDIN_LOOK_UP(get_variant_from_type_constructor, GDExtensionInterfaceGetVariantFromTypeConstructor);
	STANDIN_LOOK_UP(get_variant_to_type_constructor, GDExtensionInterfaceGetVariantToTypeConstructor);
	STANDIN_LOOK_UP(variant_get_ptr_constructor, GDExtensionInterfaceVariantGetPtrConstructor);
	STANDIN_LOOK_UP(variant_get_ptr_destructor, GDExtensionInterfaceVariantGetPtrDestructor);
	STANDIN_LOOK_UP(variant_get_ptr_builtin_method, GDExtensionInterfaceVariantGetPtrBuiltinMethod);
	STANDIN_LOOK_UP(string_new_with_latin1_chars, GDExtensionInterfaceStringNewWithLatin1Chars);
	STANDIN_LOOK_UP(string_new_with_utf8_chars, GDExtensionInterfaceStringNewWithUtf8Chars);
	STANDIN_LOOK_UP(string_to_utf8_chars, GDExtensionInterfaceStringToUtf8Chars);
	STANDIN_LOOK_UP(string_name_new_with_latin1_chars, GDExtensionInterfaceStringNameNewWithLatin1Chars);
	STANDIN_LOOK_UP(packed_byte_array_operator_index, GDExtensionInterfacePackedByteArrayOperatorIndex);
	STANDIN_LOOK_UP(packed_byte_array_operator_index_const, GDExtensionInterfacePackedByteArrayOperatorIndexConst);
	STANDIN_LOOK_UP(packed_float64_array_operator_index, GDExtensionInterfacePackedFloat64ArrayOperatorIndex);
	STANDIN_LOOK_UP(
			packed_float64_array_operator_index_const, GDExtensionInterfacePackedFloat64ArrayOperatorIndexConst);
	STANDIN_LOOK_UP(object_method_bind_ptrcall, GDExtensionInterfaceObjectMethodBindPtrcall);
	STANDIN_LOOK_UP(object_destroy, GDExtensionInterfaceObjectDestroy);
	STANDIN_LOOK_UP(object_get_instance_binding, GDExtensionInterfaceObjectGetInstanceBinding);
	STANDIN_LOOK_UP(object_set_instance_binding, GDExtensionInterfaceObjectSetInstanceBinding);
	STANDIN_LOOK_UP(object_free_instance_binding, GDExtensionInterfaceObjectFreeInstanceBinding);
	STANDIN_LOOK_UP(object_set_instance, GDExtensionInterfaceObjectSetInstance);
	STANDIN_LOOK_UP(object_cast_to, GDExtensionInterfaceObjectCastTo);
	STANDIN_LOOK_UP(object_get_instance_id, GDExtensionInterfaceObjectGetInstanceId);
	STANDIN_LOOK_UP(ref_get_object, GDExtensionInterfaceRefGetObject);
	STANDIN_LOOK_UP(ref_set_object, GDExtensionInterfaceRefSetObject);
	STANDIN_LOOK_UP(classdb_construct_object2, GDExtensionInterfaceClassdbConstructObject2);
	STANDIN_LOOK_UP(classdb_get_method_bind, GDExtensionInterfaceClassdbGetMethodBind);
	STANDIN_LOOK_UP(classdb_get_class_tag, GDExtensionInterfaceClassdbGetClassTag);
	STANDIN_LOOK_UP(classdb_register_extension_class5, GDExtensionInterfaceClassdbRegisterExtensionClass5);
	STANDIN_LOOK_UP(classdb_register_extension_class_method, GDExtensionInterfaceClassdbRegisterExtensionClassMethod);
	STANDIN_LOOK_UP(classdb_unregister_extension_class, GDExtensionInterfaceClassdbUnregisterExtensionClass);
	STANDIN_LOOK_UP(
			editor_register_get_classes_used_callback, GDExtensionInterfaceEditorRegisterGetClassesUsedCallback);
	// Reached only when every lookup has given a non-null pointer. This is what lets the rest of
	// the layer call the pointers without testing them.
	return true;
}

#undef STANDIN_LOOK_UP

// The upper bound is exclusive. Both level functions test this first, before they use the level as
// an index into level_depth.
bool is_level(GDExtensionInitializationLevel p_level) {
	return p_level >= GDEXTENSION_INITIALIZATION_CORE && p_level < GDEXTENSION_MAX_INITIALIZATION_LEVEL;
}

} // namespace

// Accepts or refuses one entry. On refusal the engine's initialization record is left unwritten
// and false is returned; on success the record holds the lowest level, the hooks as user data and
// the two level functions.
GDExtensionBool GDExtensionBinding::start(const InitObject &p_entry) {
	if (!interface_ready) {
		// print_error cannot be looked up without a lookup function, so this message goes to
		// standard output too.
		if (p_entry.lookup == nullptr) {
			std::printf("ERROR: Unable to load GDExtension interface function print_error().\n");
			return false;
		}
		// A failure leaves interface_ready false, so a later entry starts again from the
		// beginning.
		if (!look_up_interface(p_entry.lookup)) {
			return false;
		}
		// Kept from this first entry on: a later entry neither looks the
		// interface up again nor takes its library handle.
		internal::gdextension_interface_get_proc_address = p_entry.lookup;
		internal::library = p_entry.handle;
		internal::token = p_entry.handle;
		// Calls through the pointers just loaded, so it must follow look_up_interface(). It runs
		// before the flag is set, and later entries find the bindings complete.
		internal::init_builtin_bindings();
		interface_ready = true;
	}
	// Tested after the interface has loaded because refuse() needs print_error. An entry refused
	// here still leaves the interface ready for the next one.
	if (p_entry.on_level_up == nullptr) {
		return refuse("Initialization callback must be defined.", __func__, __LINE__);
	}

	// The engine keeps each configuration as the user data of its level
	// calls until the library is unloaded, so none is ever freed before.
	static std::vector<std::unique_ptr<LevelHooks>> kept;
	// Each record has its own allocation, so its address stays the same when the vector grows.
	// Storing the records directly in the vector would move them and leave the engine with
	// dangling user data.
	const LevelHooks &hooks = *kept.emplace_back(std::make_unique<LevelHooks>(
			LevelHooks{ p_entry.on_level_up, p_entry.on_level_down, p_entry.lowest_level }));
	*p_entry.record = GDExtensionInitialization{ hooks.lowest_level, const_cast<LevelHooks *>(&hooks),
		&GDExtensionBinding::level_up, &GDExtensionBinding::level_down };
	return true;
}

// Called by the engine with the LevelHooks record from start(). Levels outside the known range are
// ignored, without running the hook.
void GDExtensionBinding::level_up(void *p_hooks, GDExtensionInitializationLevel p_level) {
	if (!is_level(p_level)) {
		return;
	}
	// Set before the hook so that whatever the hook does with ClassDB happens under the right
	// level.
	ClassDB::current_level = p_level;
	if (const Callback hook = static_cast<const LevelHooks *>(p_hooks)->on_level_up) {
		hook(ModuleInitializationLevel(p_level));
	}
	// Counted per level and not per entry. If two entries of the library both enter a level, its
	// count is 2 and the level must be left twice before its classes go.
	level_depth[p_level] += 1;
	// Done at the editor level only, with the first entry's library handle. The callback is handed
	// over each time that level is entered.
	if (p_level == GDEXTENSION_INITIALIZATION_EDITOR) {
		internal::gdextension_interface_editor_register_get_classes_used_callback(
				internal::library, &ClassDB::_editor_get_classes_used_callback);
	}
}

// The reverse of level_up(): the hook runs first, while the classes of the level are still
// registered, and only then may ClassDB drop them.
void GDExtensionBinding::level_down(void *p_hooks, GDExtensionInitializationLevel p_level) {
	if (!is_level(p_level)) {
		return;
	}
	ClassDB::current_level = p_level;
	// A null callback is allowed here. The count below is lowered all the same, so an entry
	// without a terminator still releases its level.
	if (const Callback hook = static_cast<const LevelHooks *>(p_hooks)->on_level_down) {
		hook(ModuleInitializationLevel(p_level));
	}
	// The classes of a level go once it has been left as often as entered; a
	// level left more often has nothing more to drop.
	if (level_depth[p_level] > 0) {
		level_depth[p_level] -= 1;
		// With a count of 2, the first call lowers it to 1 and keeps the classes; the second
		// lowers it to 0 and drops them.
		if (level_depth[p_level] == 0) {
			ClassDB::deinitialize(p_level);
		}
	}
}

// Only stores what the entry point received. Nothing is looked up or written to the engine's
// record until init().
GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) :
	lookup(p_get_proc_address),
	handle(p_library), record(r_initialization) {}

// Const, yet it sets a member, so that it can be called on a const InitObject. A second call
// replaces the first callback; there is no list.
void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
	on_level_up = p_init;
}

// Optional, unlike the initializer: init() succeeds without it.
void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
	on_level_down = p_terminate;
}

// The value is cast without a range check and goes into the engine's record as it is, so the two
// enumerations must number their levels alike.
void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	lowest_level = GDExtensionInitializationLevel(p_level);
}

// Call this last. start() copies the callbacks and the level, so changes made to this object
// afterwards do not reach the engine.
GDExtensionBool GDExtensionBinding::InitObject::init() const {
	return GDExtensionBinding::start(*this);
}

} // namespace godot
