#include <godot_cpp/classes/wrapped.hpp>

#include <utility>

#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string_name.hpp>

namespace godot {

namespace {

// Per thread, so that objects may be created on several threads at once.
thread_local internal::ExtensionInstanceToBe instance_to_be{};

} // namespace

void internal::expect_extension_instance(const ExtensionInstanceToBe &p_instance) {
	instance_to_be = p_instance;
}

Wrapped::Wrapped(const char *p_godot_class) {
	// Only the next object constructed is the announced instance.
	const internal::ExtensionInstanceToBe extension = std::exchange(instance_to_be, {});
	const StringName engine_class(p_godot_class);
	_owner = internal::gdextension_interface_classdb_construct_object2(engine_class._native_ptr());
	if (extension.class_name == nullptr) {
		return; // a wrapper of a new engine object, no extension instance
	}
	const StringName extension_class(extension.class_name);
	internal::gdextension_interface_object_set_instance(_owner, extension_class._native_ptr(), this);
	internal::gdextension_interface_object_set_instance_binding(
			_owner, internal::token, this, extension.binding_callbacks);
}

Wrapped::Wrapped(GodotObject *p_godot_object) : _owner(p_godot_object) {}

} // namespace godot
