// The library's own record of its classes, and their registration with the
// engine's class database.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/core/method_bind.hpp>

namespace godot {

// The script-facing name of a method and the names of its arguments, in the order of the C++
// parameters.
struct MethodDefinition {
	std::string name;
	std::vector<std::string> args;
};

// Copies every string, so the arguments need not outlive the call. D_METHOD("resize", "width",
// "height") yields the name "resize" and two argument names.
template <typename... Names> MethodDefinition D_METHOD(const char *p_name, const Names &...p_args) {
	return MethodDefinition{ p_name, { std::string(p_args)... } };
}

// Registration hands the engine a table of callbacks instantiated for each class. The engine then
// creates, notifies, prints and frees instances through that table, without knowing their C++
// type.
class ClassDB {
	friend class GDExtensionBinding;

	static GDExtensionInitializationLevel current_level;

	// Records the class and registers it with the engine; the class user
	// data is the recorded class name.
	static void _register_class(
			const char *p_class_name, const char *p_parent_name, GDExtensionClassCreationInfo4 &p_info);
	static MethodBind *bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_definition);

	// Unregisters, newest first, the classes registered at the level.
	static void deinitialize(GDExtensionInitializationLevel p_level);
	static void _editor_get_classes_used_callback(GDExtensionTypePtr p_packed_string_array);

	// Callbacks of a class that declares no properties, no virtual methods
	// and no text form of its own.
	static GDExtensionBool _set_func(GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name,
			GDExtensionConstVariantPtr p_value);
	static GDExtensionBool _get_func(
			GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name, GDExtensionVariantPtr r_ret);
	static const GDExtensionPropertyInfo *_get_property_list_func(
			GDExtensionClassInstancePtr p_instance, uint32_t *r_count);
	static void _free_property_list_func(
			GDExtensionClassInstancePtr p_instance, const GDExtensionPropertyInfo *p_list, uint32_t p_count);
	static GDExtensionBool _property_can_revert_func(
			GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name);
	static GDExtensionBool _property_get_revert_func(
			GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name, GDExtensionVariantPtr r_ret);
	static GDExtensionBool _validate_property_func(
			GDExtensionClassInstancePtr p_instance, GDExtensionPropertyInfo *p_property);
	static GDExtensionClassInstancePtr _recreate_instance_func(void *p_class_userdata, GDExtensionObjectPtr p_object);
	static GDExtensionClassCallVirtual _get_virtual_func(
			void *p_class_userdata, GDExtensionConstStringNamePtr p_name, uint32_t p_hash);
	// The text form "<ClassName#instance id>".
	static void _write_text_form(const char *p_class_name, GDExtensionClassInstancePtr p_instance,
			GDExtensionBool *r_is_valid, GDExtensionStringPtr r_out);

	// The engine passes instances as untyped pointers to their Wrapped base. Casting to Wrapped
	// first and then down to T lets the compiler adjust the address if the two differ.
	template <typename T> static T *_instance(GDExtensionClassInstancePtr p_instance) {
		return static_cast<T *>(static_cast<Wrapped *>(p_instance));
	}

	template <typename T>
	static GDExtensionObjectPtr _create_instance_func(void *p_class_userdata, GDExtensionBool p_notify_postinitialize) {
		(void)p_class_userdata;
		// Has to come immediately before the construction below, whose base constructor picks up
		// the announcement.
		internal::expect_extension_instance({ T::get_class_static(), T::_gde_binding_callbacks() });
		T *instance = new ("") T;
		if (p_notify_postinitialize) {
			// Sent only after the constructor has finished, so the handler sees a complete T with
			// its engine object attached.
			instance->_notificationv(Object::NOTIFICATION_POSTINITIALIZE);
		}
		// The engine expects its own object here, not the C++ instance.
		return instance->_owner;
	}

	// The engine destroys the engine object itself; only the instance goes here.
	template <typename T>
	static void _free_instance_func(void *p_class_userdata, GDExtensionClassInstancePtr p_instance) {
		(void)p_class_userdata;
		if (p_instance == nullptr) {
			return;
		}
		T *instance = _instance<T>(p_instance);
		// Must precede the release below, since the destructor still reads the instance's memory.
		// The allocation came from a custom operator new, so delete would not match it.
		instance->~T();
		Memory::free_static(instance);
	}

	template <typename T>
	static void _notification_func(GDExtensionClassInstancePtr p_instance, int32_t p_what, GDExtensionBool p_reversed) {
		(void)p_reversed;
		if (p_instance != nullptr) {
			_instance<T>(p_instance)->_notificationv(p_what);
		}
	}

	template <typename T>
	static void _to_string_func(
			GDExtensionClassInstancePtr p_instance, GDExtensionBool *r_is_valid, GDExtensionStringPtr r_out) {
		_write_text_form(T::get_class_static(), p_instance, r_is_valid, r_out);
	}

public:
	template <typename T> static void register_class(bool p_virtual = false);

	template <typename M> static MethodBind *bind_method(const MethodDefinition &p_definition, M p_method) {
		return bind_methodfi(GDEXTENSION_METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_definition);
	}
};

template <typename T> void ClassDB::register_class(bool p_virtual) {
	// A class that leaves out GDCLASS inherits its parent's self_type. With B derived from A,
	// B::self_type would be A, and B would otherwise be registered under A's name.
	static_assert(std::is_same_v<typename T::self_type, T>, "Class not declared properly, please use GDCLASS.");
	// Zeroed first, so that fields not assigned below reach _register_class as null or zero.
	GDExtensionClassCreationInfo4 info = {};
	info.is_virtual = p_virtual;
	info.is_abstract = false;
	info.is_exposed = true;
	info.is_runtime = false;
	info.icon_path = nullptr;
	info.set_func = &ClassDB::_set_func;
	info.get_func = &ClassDB::_get_func;
	info.get_property_list_func = &ClassDB::_get_property_list_func;
	info.free_property_list_func = &ClassDB::_free_property_list_func;
	info.property_can_revert_func = &ClassDB::_property_can_revert_func;
	info.property_get_revert_func = &ClassDB::_property_get_revert_func;
	info.validate_property_func = &ClassDB::_validate_property_func;
	info.notification_func = &ClassDB::_notification_func<T>;
	info.to_string_func = &ClassDB::_to_string_func<T>;
	// Null here and in the next line means the class asks for no callback when its reference count
	// changes.
	info.reference_func = nullptr;
	info.unreference_func = nullptr;
	info.create_instance_func = &ClassDB::_create_instance_func<T>;
	info.free_instance_func = &ClassDB::_free_instance_func<T>;
	info.recreate_instance_func = &ClassDB::_recreate_instance_func;
	info.get_virtual_func = &ClassDB::_get_virtual_func;
	info.get_virtual_call_data_func = nullptr;
	info.call_virtual_with_data_func = nullptr;
	// The parent has to be known to the engine already, so register base classes before the
	// classes derived from them.
	_register_class(T::get_class_static(), T::get_parent_class_static(), info);
	// Comes after registration because methods can only be added to a class the engine already
	// knows. Calls to bind_method belong in _bind_methods, which runs from here.
	T::initialize_class();
}

} // namespace godot

// Registers with p_virtual left at false.
#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>()
