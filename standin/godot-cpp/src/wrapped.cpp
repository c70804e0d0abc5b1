#include <godot_cpp/classes/wrapped.hpp>

#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

thread_local const char *Wrapped::_constructing_extension_class_name = nullptr;
thread_local const GDExtensionInstanceBindingCallbacks *Wrapped::_constructing_class_binding_callbacks = nullptr;

Wrapped::Wrapped(const char *p_godot_class) {
	const StringName godot_class(p_godot_class);
	_owner = internal::gdextension_interface_classdb_construct_object2(godot_class._native_ptr());

	if (_constructing_extension_class_name != nullptr) {
		const StringName extension_class(_constructing_extension_class_name);
		internal::gdextension_interface_object_set_instance(_owner, extension_class._native_ptr(), this);
		_constructing_extension_class_name = nullptr;
	}
	if (_constructing_class_binding_callbacks != nullptr) {
		internal::gdextension_interface_object_set_instance_binding(
				_owner, internal::token, this, _constructing_class_binding_callbacks);
		_constructing_class_binding_callbacks = nullptr;
	}
}

Wrapped::Wrapped(GodotObject *p_godot_object) : _owner(p_godot_object) {}

} // namespace godot
