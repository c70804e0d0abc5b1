/*
 * Registers the library's classes and methods with the engine and takes them back when an
 * initialization level ends. A class has to be registered before its methods are bound, because
 * binding looks the class up by the name the method bind carries. One map holds the class records
 * and owns their method binds; a separate list keeps the order of registration, which deinitialize
 * walks backwards. The class callbacks at the end answer that there is nothing to add, except for
 * one that writes an instance as text.
 */
#include <godot_cpp/core/class_db.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>

#include "builtin_bindings.hpp"

namespace godot {

namespace {

struct ClassInfo {
	StringName name; // also the class user data the engine hands back
	StringName parent_name;
	GDExtensionInitializationLevel level = GDEXTENSION_INITIALIZATION_CORE;
	std::vector<MethodBind *> methods;
};

// Node-based, so a class's recorded name stays put while it is registered.
std::map<std::string, ClassInfo> &classes() {
	static std::map<std::string, ClassInfo> map;
	return map;
}

std::vector<std::string> &class_register_order() {
	static std::vector<std::string> order;
	return order;
}

// The engine classes that the stand-in layer has wrappers for.
constexpr const char *ENGINE_CLASSES_WRAPPED[] = { "Object", "RefCounted", "Resource", "Image" };

} // namespace

GDExtensionInitializationLevel ClassDB::current_level = GDEXTENSION_INITIALIZATION_CORE;

void ClassDB::_register_class(
		const char *p_class_name, const char *p_parent_name, GDExtensionClassCreationInfo4 &p_info) {
	ClassInfo &info = classes()[p_class_name];
	// The name is stored first, because the engine gets a pointer to this very StringName as class
	// user data, not to a temporary.
	info.name = StringName(p_class_name);
	info.parent_name = StringName(p_parent_name);
	info.level = current_level;
	class_register_order().push_back(p_class_name);

	p_info.class_userdata = info.name._native_ptr();
	internal::gdextension_interface_classdb_register_extension_class5(
			internal::library, info.name._native_ptr(), info.parent_name._native_ptr(), &p_info);
}

// Takes ownership of p_bind whatever the outcome: a refused bind is deleted and null is returned,
// so the caller must not use its pointer then.
MethodBind *ClassDB::bind_methodfi(uint32_t p_flags, MethodBind *p_bind, const MethodDefinition &p_definition) {
	auto found = classes().find(p_bind->get_instance_class());
	if (found == classes().end()) {
		internal::print_error(
				"Trying to bind a method of a class that is not registered.", __func__, __FILE__, __LINE__);
		memdelete(p_bind);
		return nullptr;
	}
	ClassInfo &info = found->second;
	for (const MethodBind *existing : info.methods) {
		if (existing->get_name() == p_definition.name) {
			internal::print_error("Binding a method twice under the same name.", __func__, __FILE__, __LINE__);
			memdelete(p_bind);
			return nullptr;
		}
	}
	// Fewer names are accepted. With three parameters and two names, the third is registered with
	// an empty name; four names are refused.
	if (int(p_definition.args.size()) > p_bind->get_argument_count()) {
		internal::print_error(
				"The method definition names more arguments than the method has.", __func__, __FILE__, __LINE__);
		memdelete(p_bind);
		return nullptr;
	}
	p_bind->set_name(p_definition.name);
	p_bind->set_argument_names(p_definition.args);
	info.methods.push_back(p_bind);

	const int argument_count = p_bind->get_argument_count();
	PropertyInfo return_info = p_bind->get_argument_info(-1);
	std::vector<PropertyInfo> argument_infos;
	std::vector<GDExtensionPropertyInfo> arguments;
	std::vector<GDExtensionClassMethodArgumentMetadata> argument_metadata;
	argument_infos.reserve(size_t(argument_count));
	for (int i = 0; i < argument_count; i++) {
		argument_infos.push_back(p_bind->get_argument_info(i));
		// The names come from the binding, not from the types.
		const std::vector<std::string> &names = p_bind->get_argument_names();
		argument_infos.back().name = StringName(size_t(i) < names.size() ? names[size_t(i)].c_str() : "");
		argument_metadata.push_back(p_bind->get_argument_metadata(i));
	}
	const auto describe = [](const PropertyInfo &p_info) {
		return GDExtensionPropertyInfo{ p_info.type, p_info.name._native_ptr(), p_info.class_name._native_ptr(),
			p_info.hint, p_info.hint_string._native_ptr(), p_info.usage };
	};
	GDExtensionPropertyInfo return_value = describe(return_info);
	// The descriptions hold pointers into the PropertyInfo objects, so they are made after
	// argument_infos has stopped growing; a relocation would leave them dangling.
	for (const PropertyInfo &argument_info : argument_infos) {
		arguments.push_back(describe(argument_info));
	}

	const StringName method_name(p_definition.name.c_str());
	GDExtensionClassMethodInfo method_info = {};
	method_info.name = method_name._native_ptr();
	// Comes back as the first argument of bind_call and bind_ptrcall, so the bind has to outlive
	// the registration.
	method_info.method_userdata = p_bind;
	method_info.call_func = &MethodBind::bind_call;
	method_info.ptrcall_func = &MethodBind::bind_ptrcall;
	method_info.method_flags = p_flags;
	method_info.has_return_value = p_bind->has_return();
	method_info.return_value_info = &return_value;
	method_info.return_value_metadata = p_bind->get_argument_metadata(-1);
	method_info.argument_count = uint32_t(argument_count);
	method_info.arguments_info = arguments.data();
	method_info.arguments_metadata = argument_metadata.data();
	method_info.default_argument_count = 0;
	method_info.default_arguments = nullptr;
	// Apart from the bind, the data that method_info points at is local to this function, so the
	// engine has to take its copies during the call.
	internal::gdextension_interface_classdb_register_extension_class_method(
			internal::library, info.name._native_ptr(), &method_info);
	return p_bind;
}

// Goes from the last registered class to the first, so a subclass registered after its parent is
// unregistered before it.
void ClassDB::deinitialize(GDExtensionInitializationLevel p_level) {
	std::vector<std::string> &order = class_register_order();
	for (auto name = order.rbegin(); name != order.rend();) {
		auto found = classes().find(*name);
		if (found == classes().end() || found->second.level != p_level) {
			++name;
			continue;
		}
		// Unregistering comes before freeing: until then the engine can still call through the
		// binds and use the name inside the record.
		internal::gdextension_interface_classdb_unregister_extension_class(
				internal::library, found->second.name._native_ptr());
		for (MethodBind *method : found->second.methods) {
			memdelete(method);
		}
		classes().erase(found);
		// A reverse iterator refers to the element before its base. With A, B, C and name at B,
		// next(name).base() points at B; erase returns the position of C, and the reverse iterator
		// made from it refers to A, the next to examine.
		name = decltype(name)(order.erase(std::next(name).base()));
	}
}

// The engine classes with wrappers, then the library's registered classes.
void ClassDB::_editor_get_classes_used_callback(GDExtensionTypePtr p_packed_string_array) {
	std::vector<std::string> names(std::begin(ENGINE_CLASSES_WRAPPED), std::end(ENGINE_CLASSES_WRAPPED));
	names.insert(names.end(), class_register_order().begin(), class_register_order().end());
	for (const std::string &class_name : names) {
		const String name(class_name.c_str());
		const GDExtensionConstTypePtr arguments[] = { name._native_ptr() };
		GDExtensionBool added = false;
		// Built-in methods write their result through a pointer, so the Boolean that push_back
		// returns needs a place even though it is not used.
		internal::builtin.packed_string_array_push_back(p_packed_string_array, arguments, &added, 1);
	}
}

// False tells the engine that the extension did not handle the property, so it goes on with its
// own handling.
GDExtensionBool ClassDB::_set_func(GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name,
		GDExtensionConstVariantPtr p_value) {
	(void)p_instance;
	(void)p_name;
	(void)p_value;
	return false;
}

GDExtensionBool ClassDB::_get_func(
		GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name, GDExtensionVariantPtr r_ret) {
	(void)p_instance;
	(void)p_name;
	(void)r_ret;
	return false;
}

const GDExtensionPropertyInfo *ClassDB::_get_property_list_func(
		GDExtensionClassInstancePtr p_instance, uint32_t *r_count) {
	(void)p_instance;
	if (r_count != nullptr) {
		*r_count = 0;
	}
	return nullptr;
}

// There is nothing to release, since _get_property_list_func hands out no list.
void ClassDB::_free_property_list_func(
		GDExtensionClassInstancePtr p_instance, const GDExtensionPropertyInfo *p_list, uint32_t p_count) {
	(void)p_instance;
	(void)p_list;
	(void)p_count;
}

GDExtensionBool ClassDB::_property_can_revert_func(
		GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name) {
	(void)p_instance;
	(void)p_name;
	return false;
}

GDExtensionBool ClassDB::_property_get_revert_func(
		GDExtensionClassInstancePtr p_instance, GDExtensionConstStringNamePtr p_name, GDExtensionVariantPtr r_ret) {
	(void)p_instance;
	(void)p_name;
	(void)r_ret;
	return false;
}

GDExtensionBool ClassDB::_validate_property_func(
		GDExtensionClassInstancePtr p_instance, GDExtensionPropertyInfo *p_property) {
	(void)p_instance;
	(void)p_property;
	return false;
}

GDExtensionClassInstancePtr ClassDB::_recreate_instance_func(void *p_class_userdata, GDExtensionObjectPtr p_object) {
	(void)p_class_userdata;
	(void)p_object;
	return nullptr;
}

GDExtensionClassCallVirtual ClassDB::_get_virtual_func(
		void *p_class_userdata, GDExtensionConstStringNamePtr p_name, uint32_t p_hash) {
	(void)p_class_userdata;
	(void)p_name;
	(void)p_hash;
	return nullptr;
}

// Writes the class name and the instance id: an instance of a class Sky with id 42 gives <Sky#42>.
void ClassDB::_write_text_form(const char *p_class_name, GDExtensionClassInstancePtr p_instance,
		GDExtensionBool *r_is_valid, GDExtensionStringPtr r_out) {
	if (p_instance == nullptr) {
		*r_is_valid = false;
		// r_out keeps its value here; r_is_valid tells the engine not to use it.
		return;
	}
	const Wrapped *instance = static_cast<const Wrapped *>(p_instance);
	const std::string text = std::string("<") + p_class_name + "#" +
			std::to_string(internal::gdextension_interface_object_get_instance_id(instance->_owner)) + ">";
	// The engine hands over a constructed String: replace its value.
	internal::builtin.string_destroy(r_out);
	// Constructs into the storage as if it were raw, which is why the old String had to be
	// destroyed first; its buffer would leak otherwise.
	internal::gdextension_interface_string_new_with_utf8_chars(r_out, text.c_str());
	*r_is_valid = true;
}

} // namespace godot
