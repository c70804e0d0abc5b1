// The binding layer's entry: the interface functions it looked up, the
// library's configuration and the initialization-level bookkeeping.
#pragma once

#include <atomic>
#include <cstdint>

#include <gdextension_interface.h>

namespace godot {

namespace internal {

extern GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address;
// The engine's handle for this library, which ClassDB passes along when it registers and
// unregisters classes and methods.
extern GDExtensionClassLibraryPtr library;
extern void *token;
extern GDExtensionGodotVersion2 godot_version;

extern GDExtensionInterfacePrintError gdextension_interface_print_error;
extern GDExtensionInterfaceGetGodotVersion2 gdextension_interface_get_godot_version2;
extern GDExtensionInterfaceMemAlloc gdextension_interface_mem_alloc;
extern GDExtensionInterfaceMemRealloc gdextension_interface_mem_realloc;
extern GDExtensionInterfaceMemFree gdextension_interface_mem_free;
extern GDExtensionInterfaceVariantNewCopy gdextension_interface_variant_new_copy;
extern GDExtensionInterfaceVariantNewNil gdextension_interface_variant_new_nil;
extern GDExtensionInterfaceVariantDestroy gdextension_interface_variant_destroy;
extern GDExtensionInterfaceVariantGetType gdextension_interface_variant_get_type;
// These two return a conversion function for a given Variant type, so the results can be kept per
// type, as BuiltinBindings does in from_type and to_type.
extern GDExtensionInterfaceGetVariantFromTypeConstructor gdextension_interface_get_variant_from_type_constructor;
extern GDExtensionInterfaceGetVariantToTypeConstructor gdextension_interface_get_variant_to_type_constructor;
extern GDExtensionInterfaceVariantGetPtrConstructor gdextension_interface_variant_get_ptr_constructor;
extern GDExtensionInterfaceVariantGetPtrDestructor gdextension_interface_variant_get_ptr_destructor;
extern GDExtensionInterfaceVariantGetPtrBuiltinMethod gdextension_interface_variant_get_ptr_builtin_method;
extern GDExtensionInterfaceStringNewWithLatin1Chars gdextension_interface_string_new_with_latin1_chars;
extern GDExtensionInterfaceStringNewWithUtf8Chars gdextension_interface_string_new_with_utf8_chars;
extern GDExtensionInterfaceStringToUtf8Chars gdextension_interface_string_to_utf8_chars;
extern GDExtensionInterfaceStringNameNewWithLatin1Chars gdextension_interface_string_name_new_with_latin1_chars;
// The indexing functions come in pairs because the non-const one makes a shared buffer unique
// before it returns the address, while the const one leaves it shared.
extern GDExtensionInterfacePackedByteArrayOperatorIndex gdextension_interface_packed_byte_array_operator_index;
extern GDExtensionInterfacePackedByteArrayOperatorIndexConst
		gdextension_interface_packed_byte_array_operator_index_const;
extern GDExtensionInterfacePackedFloat64ArrayOperatorIndex gdextension_interface_packed_float64_array_operator_index;
extern GDExtensionInterfacePackedFloat64ArrayOperatorIndexConst
		gdextension_interface_packed_float64_array_operator_index_const;
extern GDExtensionInterfaceObjectMethodBindPtrcall gdextension_interface_object_method_bind_ptrcall;
extern GDExtensionInterfaceObjectDestroy gdextension_interface_object_destroy;
// An object can carry bindings of several libraries, so the binding functions take a token that
// tells them apart.
extern GDExtensionInterfaceObjectGetInstanceBinding gdextension_interface_object_get_instance_binding;
extern GDExtensionInterfaceObjectSetInstanceBinding gdextension_interface_object_set_instance_binding;
extern GDExtensionInterfaceObjectFreeInstanceBinding gdextension_interface_object_free_instance_binding;
extern GDExtensionInterfaceObjectSetInstance gdextension_interface_object_set_instance;
// Takes a class tag, not a class name, and returns null when the object is not of that class.
extern GDExtensionInterfaceObjectCastTo gdextension_interface_object_cast_to;
extern GDExtensionInterfaceObjectGetInstanceId gdextension_interface_object_get_instance_id;
extern GDExtensionInterfaceRefGetObject gdextension_interface_ref_get_object;
extern GDExtensionInterfaceRefSetObject gdextension_interface_ref_set_object;
extern GDExtensionInterfaceClassdbConstructObject2 gdextension_interface_classdb_construct_object2;
extern GDExtensionInterfaceClassdbGetMethodBind gdextension_interface_classdb_get_method_bind;
extern GDExtensionInterfaceClassdbGetClassTag gdextension_interface_classdb_get_class_tag;
// Takes the GDExtensionClassCreationInfo4 that ClassDB::_register_class completes; the number in
// the function's name is not that of the structure.
extern GDExtensionInterfaceClassdbRegisterExtensionClass5 gdextension_interface_classdb_register_extension_class5;
extern GDExtensionInterfaceClassdbRegisterExtensionClassMethod
		gdextension_interface_classdb_register_extension_class_method;
extern GDExtensionInterfaceClassdbUnregisterExtensionClass gdextension_interface_classdb_unregister_extension_class;
extern GDExtensionInterfaceEditorRegisterGetClassesUsedCallback
		gdextension_interface_editor_register_get_classes_used_callback;

// Reports through the engine's error printing.
void print_error(const char *p_message, const char *p_function, const char *p_file, int32_t p_line);

// Engine-side handles, looked up on first use and kept for the library's
// life. Safe to share between threads: racing look-ups store the same answer.
class CachedMethodBind {
	// Both names are kept as pointers, not copied, so they have to outlive the object, as string
	// literals do.
	const char *class_name;
	const char *method_name;
	// Null until a look-up has stored its answer. Being atomic, it can be read and written by
	// several threads at once without a data race.
	std::atomic<GDExtensionMethodBindPtr> bind{ nullptr };

public:
	// Being constexpr, it lets a static object be initialized at compile time, before an engine
	// function is available; the look-up waits for get().
	constexpr CachedMethodBind(const char *p_class_name, const char *p_method_name) :
		class_name(p_class_name), method_name(p_method_name) {}
	GDExtensionMethodBindPtr get();
};

class CachedClassTag {
	const char *class_name;
	std::atomic<void *> tag{ nullptr };

public:
	constexpr explicit CachedClassTag(const char *p_class_name) : class_name(p_class_name) {}
	void *get();
};

} // namespace internal

// The values are those of the C enumeration, so a level converts between the two types by a cast.
// MAX follows the editor level, 3, and is therefore 4, the number of levels.
enum ModuleInitializationLevel {
	MODULE_INITIALIZATION_LEVEL_CORE = GDEXTENSION_INITIALIZATION_CORE,
	MODULE_INITIALIZATION_LEVEL_SERVERS = GDEXTENSION_INITIALIZATION_SERVERS,
	MODULE_INITIALIZATION_LEVEL_SCENE = GDEXTENSION_INITIALIZATION_SCENE,
	MODULE_INITIALIZATION_LEVEL_EDITOR = GDEXTENSION_INITIALIZATION_EDITOR,
	MODULE_INITIALIZATION_LEVEL_MAX
};

// The library's side of the entry: what the entry function configures, and
// the hooks through which the engine then passes through its levels.
class GDExtensionBinding {
public:
	using Callback = void (*)(ModuleInitializationLevel p_level);

	// Collects the library's configuration while the entry runs; init() hands
	// it to the binding layer, which keeps a copy for as long as the library
	// stays loaded.
	class InitObject {
		friend class GDExtensionBinding;

		GDExtensionInterfaceGetProcAddress lookup;
		GDExtensionClassLibraryPtr handle;
		GDExtensionInitialization *record;
		// Mutable because the registration functions are const, so an entry function can configure
		// even a const object. Null means that no hook is registered.
		mutable Callback on_level_up = nullptr;
		mutable Callback on_level_down = nullptr;
		mutable GDExtensionInitializationLevel lowest_level = GDEXTENSION_INITIALIZATION_CORE;

	public:
		InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library,
				GDExtensionInitialization *r_initialization);

		// Register the hooks and the minimum level before init(), since what changes in this
		// object afterwards does not reach the copy kept there.
		void register_initializer(Callback p_init) const;
		void register_terminator(Callback p_terminate) const;
		void set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const;

		// The result is meant as the entry function's answer to the engine, which takes zero as a
		// failed load.
		GDExtensionBool init() const;
	};

private:
	struct LevelHooks;

	static GDExtensionBool start(const InitObject &p_entry);
	// Static, because the engine stores plain function pointers and passes its user data back as
	// the first argument; that is how the hooks get here. The engine goes up from core to editor
	// and down in the opposite order.
	static void level_up(void *p_hooks, GDExtensionInitializationLevel p_level);
	static void level_down(void *p_hooks, GDExtensionInitializationLevel p_level);
};

} // namespace godot
