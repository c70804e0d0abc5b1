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

GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address = nullptr;
GDExtensionClassLibraryPtr library = nullptr;
void *token = nullptr;
GDExtensionGodotVersion2 godot_version = {};
uint64_t binding_epoch = 0;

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

void print_error(const char *p_message, const char *p_function, const char *p_file, int32_t p_line) {
	gdextension_interface_print_error(p_message, p_function, p_file, p_line, false);
}

GDExtensionMethodBindPtr CachedMethodBind::get() {
	if (epoch.load(std::memory_order_acquire) != binding_epoch) {
		const StringName class_string_name(class_name);
		const StringName method_string_name(method_name);
		// The stand-in engine does not check method hashes.
		bind.store(gdextension_interface_classdb_get_method_bind(
						   class_string_name._native_ptr(), method_string_name._native_ptr(), 0),
				std::memory_order_relaxed);
		epoch.store(binding_epoch, std::memory_order_release);
	}
	return bind.load(std::memory_order_relaxed);
}

void *CachedClassTag::get() {
	if (epoch.load(std::memory_order_acquire) != binding_epoch) {
		const StringName class_string_name(class_name);
		tag.store(gdextension_interface_classdb_get_class_tag(class_string_name._native_ptr()),
				std::memory_order_relaxed);
		epoch.store(binding_epoch, std::memory_order_release);
	}
	return tag.load(std::memory_order_relaxed);
}

} // namespace internal

bool GDExtensionBinding::api_initialized = false;
int GDExtensionBinding::level_initialized[MODULE_INITIALIZATION_LEVEL_MAX] = {};

#define ERR_FAIL_V_MSG(m_retval, m_message)                                                                            \
	do {                                                                                                               \
		internal::print_error(m_message, __func__, __FILE__, __LINE__);                                                \
		return m_retval;                                                                                               \
	} while (false)

#define LOAD_PROC_ADDRESS(m_name, m_type)                                                                              \
	do {                                                                                                               \
		internal::gdextension_interface_##m_name = reinterpret_cast<m_type>(p_get_proc_address(#m_name));              \
		if (internal::gdextension_interface_##m_name == nullptr) {                                                     \
			ERR_FAIL_V_MSG(false, "Unable to load GDExtension interface function " #m_name "()");                      \
		}                                                                                                              \
	} while (false)

// The binding layer was made for this engine version and no older one.
static constexpr uint32_t REQUIRED_MAJOR = 4;
static constexpr uint32_t REQUIRED_MINOR = 5;
static constexpr uint32_t REQUIRED_PATCH = 0;

static void fill_initialization(
		GDExtensionBinding::InitData *p_init_data, GDExtensionInitialization *r_initialization) {
	r_initialization->minimum_initialization_level = p_init_data->minimum_initialization_level;
	r_initialization->userdata = p_init_data;
	r_initialization->initialize = &GDExtensionBinding::initialize_level;
	r_initialization->deinitialize = &GDExtensionBinding::deinitialize_level;
}

GDExtensionBool GDExtensionBinding::init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, InitData *p_init_data, GDExtensionInitialization *r_initialization) {
	if (api_initialized) {
		// Set up already: only the configuration and the library are new.
		if (p_init_data == nullptr || p_init_data->init_callback == nullptr) {
			ERR_FAIL_V_MSG(false, "Initialization callback must be defined.");
		}
		internal::library = p_library;
		internal::token = p_library;
		internal::binding_epoch++;
		fill_initialization(p_init_data, r_initialization);
		return true;
	}

	if (p_get_proc_address == nullptr) {
		std::printf("ERROR: Unable to load GDExtension interface function print_error().\n");
		return false;
	}

	// A 4.0 engine hands over its interface table in place of a lookup
	// function; its leading version fields tell it apart from code.
	// Copied out, not read in place: a function's address need not be aligned.
	const void *raw_interface = reinterpret_cast<const void *>(p_get_proc_address);
	uint32_t leading_words[2];
	std::memcpy(leading_words, raw_interface, sizeof(leading_words));
	if (leading_words[0] == 4 && leading_words[1] == 0) {
		const StandinLegacyInterface40 *legacy_interface = static_cast<const StandinLegacyInterface40 *>(raw_interface);
		internal::gdextension_interface_print_error = legacy_interface->print_error;
		ERR_FAIL_V_MSG(false, "Cannot load a GDExtension built for Godot 4.1+ in Godot 4.0.");
	}

	// Needed first: every later failure is reported through it.
	internal::gdextension_interface_print_error =
			reinterpret_cast<GDExtensionInterfacePrintError>(p_get_proc_address("print_error"));
	if (internal::gdextension_interface_print_error == nullptr) {
		std::printf("ERROR: Unable to load GDExtension interface function print_error().\n");
		return false;
	}

	internal::gdextension_interface_get_proc_address = p_get_proc_address;
	internal::library = p_library;
	internal::token = p_library;

	LOAD_PROC_ADDRESS(get_godot_version2, GDExtensionInterfaceGetGodotVersion2);
	internal::gdextension_interface_get_godot_version2(&internal::godot_version);
	const GDExtensionGodotVersion2 &version = internal::godot_version;
	if (version.major < REQUIRED_MAJOR || (version.major == REQUIRED_MAJOR && version.minor < REQUIRED_MINOR)) {
		char message[128];
		std::snprintf(message, sizeof(message),
				"Cannot load a GDExtension built for Godot %d.%d.%d using an older version of Godot (%d.%d.%d).",
				int(REQUIRED_MAJOR), int(REQUIRED_MINOR), int(REQUIRED_PATCH), int(version.major), int(version.minor),
				int(version.patch));
		ERR_FAIL_V_MSG(false, message);
	}

	LOAD_PROC_ADDRESS(mem_alloc, GDExtensionInterfaceMemAlloc);
	LOAD_PROC_ADDRESS(mem_realloc, GDExtensionInterfaceMemRealloc);
	LOAD_PROC_ADDRESS(mem_free, GDExtensionInterfaceMemFree);
	LOAD_PROC_ADDRESS(variant_new_copy, GDExtensionInterfaceVariantNewCopy);
	LOAD_PROC_ADDRESS(variant_new_nil, GDExtensionInterfaceVariantNewNil);
	LOAD_PROC_ADDRESS(variant_destroy, GDExtensionInterfaceVariantDestroy);
	LOAD_PROC_ADDRESS(variant_get_type, GDExtensionInterfaceVariantGetType);
	LOAD_PROC_ADDRESS(get_variant_from_type_constructor, GDExtensionInterfaceGetVariantFromTypeConstructor);
	LOAD_PROC_ADDRESS(get_variant_to_type_constructor, GDExtensionInterfaceGetVariantToTypeConstructor);
	LOAD_PROC_ADDRESS(variant_get_ptr_constructor, GDExtensionInterfaceVariantGetPtrConstructor);
	LOAD_PROC_ADDRESS(variant_get_ptr_destructor, GDExtensionInterfaceVariantGetPtrDestructor);
	LOAD_PROC_ADDRESS(variant_get_ptr_builtin_method, GDExtensionInterfaceVariantGetPtrBuiltinMethod);
	LOAD_PROC_ADDRESS(string_new_with_latin1_chars, GDExtensionInterfaceStringNewWithLatin1Chars);
	LOAD_PROC_ADDRESS(string_new_with_utf8_chars, GDExtensionInterfaceStringNewWithUtf8Chars);
	LOAD_PROC_ADDRESS(string_to_utf8_chars, GDExtensionInterfaceStringToUtf8Chars);
	LOAD_PROC_ADDRESS(string_name_new_with_latin1_chars, GDExtensionInterfaceStringNameNewWithLatin1Chars);
	LOAD_PROC_ADDRESS(packed_byte_array_operator_index, GDExtensionInterfacePackedByteArrayOperatorIndex);
	LOAD_PROC_ADDRESS(packed_byte_array_operator_index_const, GDExtensionInterfacePackedByteArrayOperatorIndexConst);
	LOAD_PROC_ADDRESS(packed_float64_array_operator_index, GDExtensionInterfacePackedFloat64ArrayOperatorIndex);
	LOAD_PROC_ADDRESS(
			packed_float64_array_operator_index_const, GDExtensionInterfacePackedFloat64ArrayOperatorIndexConst);
	LOAD_PROC_ADDRESS(object_method_bind_ptrcall, GDExtensionInterfaceObjectMethodBindPtrcall);
	LOAD_PROC_ADDRESS(object_destroy, GDExtensionInterfaceObjectDestroy);
	LOAD_PROC_ADDRESS(object_get_instance_binding, GDExtensionInterfaceObjectGetInstanceBinding);
	LOAD_PROC_ADDRESS(object_set_instance_binding, GDExtensionInterfaceObjectSetInstanceBinding);
	LOAD_PROC_ADDRESS(object_free_instance_binding, GDExtensionInterfaceObjectFreeInstanceBinding);
	LOAD_PROC_ADDRESS(object_set_instance, GDExtensionInterfaceObjectSetInstance);
	LOAD_PROC_ADDRESS(object_cast_to, GDExtensionInterfaceObjectCastTo);
	LOAD_PROC_ADDRESS(object_get_instance_id, GDExtensionInterfaceObjectGetInstanceId);
	LOAD_PROC_ADDRESS(ref_get_object, GDExtensionInterfaceRefGetObject);
	LOAD_PROC_ADDRESS(ref_set_object, GDExtensionInterfaceRefSetObject);
	LOAD_PROC_ADDRESS(classdb_construct_object2, GDExtensionInterfaceClassdbConstructObject2);
	LOAD_PROC_ADDRESS(classdb_get_method_bind, GDExtensionInterfaceClassdbGetMethodBind);
	LOAD_PROC_ADDRESS(classdb_get_class_tag, GDExtensionInterfaceClassdbGetClassTag);
	LOAD_PROC_ADDRESS(classdb_register_extension_class5, GDExtensionInterfaceClassdbRegisterExtensionClass5);
	LOAD_PROC_ADDRESS(classdb_register_extension_class_method, GDExtensionInterfaceClassdbRegisterExtensionClassMethod);
	LOAD_PROC_ADDRESS(classdb_unregister_extension_class, GDExtensionInterfaceClassdbUnregisterExtensionClass);
	LOAD_PROC_ADDRESS(
			editor_register_get_classes_used_callback, GDExtensionInterfaceEditorRegisterGetClassesUsedCallback);

	internal::init_builtin_bindings();
	internal::binding_epoch++;
	api_initialized = true;

	if (p_init_data == nullptr || p_init_data->init_callback == nullptr) {
		ERR_FAIL_V_MSG(false, "Initialization callback must be defined.");
	}
	fill_initialization(p_init_data, r_initialization);
	return true;
}

void GDExtensionBinding::initialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	if (p_level < GDEXTENSION_INITIALIZATION_CORE || p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
		return;
	}
	ClassDB::current_level = p_level;
	const InitData *init_data = static_cast<const InitData *>(p_userdata);
	if (init_data != nullptr && init_data->init_callback != nullptr) {
		init_data->init_callback(static_cast<ModuleInitializationLevel>(p_level));
	}
	level_initialized[p_level]++;
	if (p_level == GDEXTENSION_INITIALIZATION_EDITOR) {
		internal::gdextension_interface_editor_register_get_classes_used_callback(
				internal::library, &ClassDB::_editor_get_classes_used_callback);
	}
}

void GDExtensionBinding::deinitialize_level(void *p_userdata, GDExtensionInitializationLevel p_level) {
	if (p_level < GDEXTENSION_INITIALIZATION_CORE || p_level >= GDEXTENSION_MAX_INITIALIZATION_LEVEL) {
		return;
	}
	ClassDB::current_level = p_level;
	const InitData *init_data = static_cast<const InitData *>(p_userdata);
	if (init_data != nullptr && init_data->terminate_callback != nullptr) {
		init_data->terminate_callback(static_cast<ModuleInitializationLevel>(p_level));
	}
	// A level deinitialized more often than initialized has nothing left to drop.
	if (level_initialized[p_level] > 0 && --level_initialized[p_level] == 0) {
		ClassDB::deinitialize(p_level);
	}
}

// The configurations outlive their entries: the engine keeps each one as the
// user data of its level calls until the library is unloaded.
static std::vector<std::unique_ptr<GDExtensionBinding::InitData>> &init_data_list() {
	static std::vector<std::unique_ptr<GDExtensionBinding::InitData>> list;
	return list;
}

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) :
	get_proc_address(p_get_proc_address),
	library(p_library), initialization(r_initialization) {
	init_data = init_data_list().emplace_back(std::make_unique<InitData>()).get();
}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
	init_data->init_callback = p_init;
}

void GDExtensionBinding::InitObject::register_terminator(Callback p_terminate) const {
	init_data->terminate_callback = p_terminate;
}

void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	init_data->minimum_initialization_level = static_cast<GDExtensionInitializationLevel>(p_level);
}

GDExtensionBool GDExtensionBinding::InitObject::init() const {
	return GDExtensionBinding::init(get_proc_address, library, init_data, initialization);
}

} // namespace godot
