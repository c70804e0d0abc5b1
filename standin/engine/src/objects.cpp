// Engine objects, reference counting, instance bindings, the class database
// and the method binds of the engine classes Object, RefCounted and Image.
#include <algorithm>
#include <cstring>

#include "engine_internal.hpp"

namespace standin::internal {

namespace {

struct EngineClass {
	const char *name;
	const char *parent;
};

// An empty parent ends every walk up this table. Image, for example, goes to Resource, RefCounted,
// Object and then stops.
constexpr EngineClass ENGINE_CLASSES[] = {
	{ "Object", "" },
	{ "RefCounted", "Object" },
	{ "Resource", "RefCounted" },
	{ "Image", "Resource" },
};

enum class EngineMethod {
	GET_CLASS,
	INIT_REF,
	REFERENCE,
	UNREFERENCE,
	GET_REFERENCE_COUNT,
	GET_FORMAT,
	HAS_MIPMAPS,
	GET_WIDTH,
	GET_HEIGHT,
	GET_DATA,
	SET_DATA,
};

// One callable engine method. The id selects the case in object_method_bind_ptrcall, and the two
// names serve lookup and error messages.
struct EngineMethodBind {
	const char *class_name;
	const char *method;
	EngineMethod id;
};

// classdb_get_method_bind hands out the addresses of these entries as method binds, so the table
// needs static storage. A method is listed only under the class that declares it, and subclasses
// reach it through the parent walk.
constexpr EngineMethodBind ENGINE_METHODS[] = {
	{ "Object", "get_class", EngineMethod::GET_CLASS },
	{ "RefCounted", "init_ref", EngineMethod::INIT_REF },
	{ "RefCounted", "reference", EngineMethod::REFERENCE },
	{ "RefCounted", "unreference", EngineMethod::UNREFERENCE },
	{ "RefCounted", "get_reference_count", EngineMethod::GET_REFERENCE_COUNT },
	{ "Image", "get_format", EngineMethod::GET_FORMAT },
	{ "Image", "has_mipmaps", EngineMethod::HAS_MIPMAPS },
	{ "Image", "get_width", EngineMethod::GET_WIDTH },
	{ "Image", "get_height", EngineMethod::GET_HEIGHT },
	{ "Image", "get_data", EngineMethod::GET_DATA },
	{ "Image", "set_data", EngineMethod::SET_DATA },
};

// An engine reference (the engine's Ref<T>): the object, holding one reference.
struct EngineReference {
	Object *object;
};

// Turns an opaque pointer into an Object by looking its address up in the engine's set of live
// objects. The pointer is not followed before that check, so null or the address of a destroyed
// object gives an error and a null result.
Object *as_object(const void *p_object) {
	Object *object = static_cast<Object *>(const_cast<void *>(p_object));
	if (!object_is_live(object)) {
		engine_error("Object pointer is not a live object.");
		return nullptr;
	}
	return object;
}

// Builds a description from the caller's property record. The names go through name_of and
// text_of, so a null name or hint pointer reads as empty text.
PropertyDescription describe_property(
		const GDExtensionPropertyInfo &p_info, GDExtensionClassMethodArgumentMetadata p_metadata) {
	PropertyDescription property;
	property.type = p_info.type;
	property.name = name_of(p_info.name);
	property.class_name = name_of(p_info.class_name);
	property.hint = p_info.hint;
	property.hint_string = text_of(p_info.hint_string);
	property.usage = p_info.usage;
	property.metadata = p_metadata;
	return property;
}

bool is_known_class(const std::string &p_name) {
	return is_engine_class(p_name) || engine->classes.count(p_name) != 0;
}

// Replaces r_data with the image's bytes. r_data must already hold a valid packed value, because
// its old buffer is released first.
void image_get_data(Object *p_image, PackedValue<uint8_t> &r_data) {
	packed_release(r_data);
	const ImageData &image = p_image->image;
	// Without a fake length the caller gets another share of the image's own buffer, and no bytes
	// are copied until one side writes.
	if (!image.fake_data_length) {
		packed_share(r_data, image.data);
		return;
	}
	std::vector<uint8_t> bytes = packed_elements(image.data);
	// The copy is cut or padded with zeros to the fake length: 4 stored bytes with a fake length
	// of 6 come back as those 4 plus two zeros. A negative length counts as 0, which packed_init
	// turns into a null buffer.
	bytes.resize(size_t(std::max<int64_t>(0, *image.fake_data_length)));
	packed_init(r_data, std::move(bytes));
}

// Checks the shape and then the byte count before touching the image, so a refused call leaves the
// old picture whole. fake_data_length is not changed here and still applies to later reads.
void image_set_data(Object *p_image, int64_t p_width, int64_t p_height, bool p_mipmaps, int64_t p_format,
		const PackedValue<uint8_t> &p_data) {
	// The format is range-checked while it is still 64 bits wide. Narrowed first, 4294967296 would
	// become 0 and pass as L8.
	const int64_t expected = p_format < 0 || p_format > INT32_MAX
			? -1
			: image_data_size(p_width, p_height, int32_t(p_format), p_mipmaps);
	if (expected < 0) {
		engine_error("Image::set_data: invalid size or format.");
		return;
	}
	if (int64_t(packed_elements(p_data).size()) != expected) {
		engine_error("Image::set_data: expected data size of " + std::to_string(expected) + " bytes, got " +
				std::to_string(packed_elements(p_data).size()) + ".");
		return;
	}
	ImageData &image = p_image->image;
	image.width = int32_t(p_width);
	image.height = int32_t(p_height);
	image.format = int32_t(p_format);
	image.mipmaps = p_mipmaps;
	// The new share is taken before the old buffer is released. If p_data is the image's own
	// buffer with a single share, the other order would delete the bytes about to be stored.
	PackedValue<uint8_t> kept;
	packed_share(kept, p_data);
	packed_release(image.data);
	image.data = kept;
}

// Runs one engine method through untyped pointers. p_args and r_ret must match the types that the
// chosen case casts to, since nothing here can check them. When the bind is null, the object is
// not live or the class does not fit, r_ret keeps what it held.
void object_method_bind_ptrcall(GDExtensionMethodBindPtr p_method_bind, GDExtensionObjectPtr p_instance,
		const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_ret) {
	const EngineMethodBind *bind = static_cast<const EngineMethodBind *>(p_method_bind);
	Object *object = as_object(p_instance);
	if (!bind || !object) {
		return;
	}
	// The test uses engine_class, not the extension class, because the cases below work on the
	// engine's own part of the object. The error message names the extension class when there is
	// one.
	if (!class_derives(object->engine_class, bind->class_name)) {
		engine_error(std::string("Method ") + bind->class_name + "::" + bind->method + " called on a " +
				object_class(object) + ".");
		return;
	}
	switch (bind->id) {
		// This assigns into an existing text, so r_ret must be a String that was already
		// constructed.
		case EngineMethod::GET_CLASS:
			*static_cast<StringValue *>(r_ret)->text = object_class(object);
			break;
		case EngineMethod::INIT_REF:
			*static_cast<GDExtensionBool *>(r_ret) = object_init_ref(object);
			break;
		case EngineMethod::REFERENCE:
			*static_cast<GDExtensionBool *>(r_ret) = object_reference(object);
			break;
		// Reaching zero is only reported here. The object stays alive until the caller destroys
		// it, unlike with drop_reference.
		case EngineMethod::UNREFERENCE:
			*static_cast<GDExtensionBool *>(r_ret) = object_unreference(object);
			break;
		case EngineMethod::GET_REFERENCE_COUNT:
			*static_cast<int64_t *>(r_ret) = object->reference_count;
			break;
		// Integers cross this interface as 64 bits, so the 32-bit image fields are widened into an
		// int64_t slot.
		case EngineMethod::GET_FORMAT:
			*static_cast<int64_t *>(r_ret) = object->image.format;
			break;
		case EngineMethod::HAS_MIPMAPS:
			*static_cast<GDExtensionBool *>(r_ret) = object->image.mipmaps;
			break;
		case EngineMethod::GET_WIDTH:
			*static_cast<int64_t *>(r_ret) = object->image.width;
			break;
		case EngineMethod::GET_HEIGHT:
			*static_cast<int64_t *>(r_ret) = object->image.height;
			break;
		case EngineMethod::GET_DATA:
			image_get_data(object, *static_cast<PackedValue<uint8_t> *>(r_ret));
			break;
		// The argument order is width, height, mipmaps, format, data.
		case EngineMethod::SET_DATA:
			image_set_data(object, *static_cast<const int64_t *>(p_args[0]), *static_cast<const int64_t *>(p_args[1]),
					*static_cast<const GDExtensionBool *>(p_args[2]) != 0, *static_cast<const int64_t *>(p_args[3]),
					*static_cast<const PackedValue<uint8_t> *>(p_args[4]));
			break;
	}
}

void object_destroy(GDExtensionObjectPtr p_object) {
	if (Object *object = as_object(p_object)) {
		destroy_object(object);
	}
}

// Finds the binding stored under p_token, or makes one with the create callback. With no
// callbacks, or no create callback, it is a pure lookup that gives null when the token is absent.
void *object_get_instance_binding(
		GDExtensionObjectPtr p_object, void *p_token, const GDExtensionInstanceBindingCallbacks *p_callbacks) {
	Object *object = as_object(p_object);
	if (!object) {
		return nullptr;
	}
	for (const InstanceBinding &binding : object->bindings) {
		if (binding.token == p_token) {
			return binding.binding;
		}
	}
	if (!p_callbacks || !p_callbacks->create_callback) {
		return nullptr;
	}
	void *binding = p_callbacks->create_callback(p_token, object);
	// The callbacks are stored by value, so the caller's struct need not outlive this call. The
	// free callback is needed again when the binding or the object goes.
	object->bindings.push_back({ p_token, binding, *p_callbacks });
	return binding;
}

// Stores a binding made by the caller. An entry with the same token is overwritten in place,
// without running its free callback, which keeps one entry per token.
void object_set_instance_binding(GDExtensionObjectPtr p_object, void *p_token, void *p_binding,
		const GDExtensionInstanceBindingCallbacks *p_callbacks) {
	Object *object = as_object(p_object);
	if (!object) {
		return;
	}
	// Null callbacks become an all-null struct, so the later test of free_callback simply skips
	// this binding.
	const GDExtensionInstanceBindingCallbacks callbacks =
			p_callbacks ? *p_callbacks : GDExtensionInstanceBindingCallbacks{};
	for (InstanceBinding &binding : object->bindings) {
		if (binding.token == p_token) {
			binding.binding = p_binding;
			binding.callbacks = callbacks;
			return;
		}
	}
	object->bindings.push_back({ p_token, p_binding, callbacks });
}

void object_free_instance_binding(GDExtensionObjectPtr p_object, void *p_token) {
	Object *object = as_object(p_object);
	if (!object) {
		return;
	}
	auto found = std::find_if(object->bindings.begin(), object->bindings.end(),
			[p_token](const InstanceBinding &p_binding) { return p_binding.token == p_token; });
	if (found == object->bindings.end()) {
		return;
	}
	// The entry is copied and erased before its callback runs. The callback may change the binding
	// list, which would invalidate the iterator, and it no longer finds the binding being freed.
	const InstanceBinding binding = *found;
	object->bindings.erase(found);
	if (binding.callbacks.free_callback) {
		binding.callbacks.free_callback(binding.token, object, binding.binding);
	}
}

// Ties an extension instance to an engine object, whose class name is from then on the extension
// class.
void object_set_instance(GDExtensionObjectPtr p_object, GDExtensionConstStringNamePtr p_classname,
		GDExtensionClassInstancePtr p_instance) {
	Object *object = as_object(p_object);
	if (!object) {
		return;
	}
	auto found = engine->classes.find(name_of(p_classname));
	if (found == engine->classes.end()) {
		engine_error("object_set_instance: unknown extension class '" + name_of(p_classname) + "'.");
		return;
	}
	object->extension_class = found->first;
	object->extension_instance = p_instance;
	// The free function and userdata are copied onto the object, so destroying it does not depend
	// on the class record still being registered.
	object->free_instance = found->second.callbacks.free_instance_func;
	object->class_userdata = found->second.callbacks.class_userdata;
}

// Returns the same pointer when the object's class is, or descends from, the tagged class. The tag
// must come from classdb_get_class_tag, because it is read back as a class name. Casting an Image
// to the tag of RefCounted walks Image, Resource, RefCounted and succeeds. A null object or tag
// gives null without an error.
GDExtensionObjectPtr object_cast_to(GDExtensionConstObjectPtr p_object, void *p_class_tag) {
	if (!p_object || !p_class_tag) {
		return nullptr;
	}
	Object *object = as_object(p_object);
	if (!object) {
		return nullptr;
	}
	return class_derives(object_class(object), *static_cast<const std::string *>(p_class_tag)) ? object : nullptr;
}

// Ids start at 1, so 0 can stand for no object.
GDObjectInstanceID object_get_instance_id(GDExtensionConstObjectPtr p_object) {
	const Object *object = as_object(p_object);
	return object ? object->instance_id : 0;
}

GDExtensionObjectPtr ref_get_object(GDExtensionConstRefPtr p_ref) {
	return p_ref ? static_cast<const EngineReference *>(p_ref)->object : nullptr;
}

// Makes the reference hold p_object and drops what it held before. It ends up null when p_object
// is null, not live, not RefCounted or already at a count of zero.
void ref_set_object(GDExtensionRefPtr p_ref, GDExtensionObjectPtr p_object) {
	EngineReference &reference = *static_cast<EngineReference *>(p_ref);
	// Storing the same object again must change nothing: dropping first could destroy it when this
	// is its last reference.
	if (reference.object == p_object) {
		return;
	}
	Object *previous = reference.object;
	// The slot is emptied before the drop, because the drop can destroy the object and run
	// callbacks that should not see a dying pointer here.
	reference.object = nullptr;
	// The old object may have been destroyed directly in the meantime, so its liveness is checked
	// before its count is touched.
	if (previous && object_is_live(previous)) {
		drop_reference(previous);
	}
	// The new object is looked up after the drop, since destroying the previous one may have taken
	// this one with it.
	Object *object = p_object ? as_object(p_object) : nullptr;
	if (object && object->ref_counted && object_init_ref(object)) {
		reference.object = object;
	}
}

// Engine classes are built here. An extension class is built by its own create function, and one
// registered without such a function cannot be constructed.
GDExtensionObjectPtr classdb_construct_object2(GDExtensionConstStringNamePtr p_classname) {
	const std::string &name = name_of(p_classname);
	if (is_engine_class(name)) {
		return new_object(name);
	}
	auto found = engine->classes.find(name);
	if (found != engine->classes.end() && found->second.callbacks.create_instance_func) {
		return found->second.callbacks.create_instance_func(found->second.callbacks.class_userdata, true);
	}
	engine_error("classdb_construct_object2: cannot construct '" + name + "'.");
	return nullptr;
}

// Searches the class and then its parents. For Image and "reference" it passes Image and Resource
// and finds the entry under RefCounted. Extension class names work too, as parent_of leads from
// them into the engine classes. The unnamed last argument is ignored.
GDExtensionMethodBindPtr classdb_get_method_bind(
		GDExtensionConstStringNamePtr p_classname, GDExtensionConstStringNamePtr p_methodname, GDExtensionInt) {
	const std::string &method = name_of(p_methodname);
	for (std::string name = name_of(p_classname); !name.empty(); name = parent_of(name)) {
		for (const EngineMethodBind &bind : ENGINE_METHODS) {
			if (name == bind.class_name && method == bind.method) {
				return &bind;
			}
		}
	}
	engine_error("Method '" + name_of(p_classname) + "::" + method + "' not found.");
	return nullptr;
}

// The tag is the address of the interned class name. The same name therefore gives the same tag
// each time, and the tag stays readable after the class is unregistered.
void *classdb_get_class_tag(GDExtensionConstStringNamePtr p_classname) {
	const std::string &name = name_of(p_classname);
	return is_known_class(name) ? const_cast<std::string *>(intern(name)) : nullptr;
}

// The handle is compared by address with the token in the engine state. The token's value plays no
// part.
bool is_our_library(GDExtensionClassLibraryPtr p_library) {
	if (p_library != &engine->library_token) {
		engine_error("Interface called with an unknown library handle.");
		return false;
	}
	return true;
}

// Records an extension class. The parent must be known already, so a base class has to be
// registered before its subclasses. A refused call leaves the class table unchanged.
void classdb_register_extension_class5(GDExtensionClassLibraryPtr p_library, GDExtensionConstStringNamePtr p_class_name,
		GDExtensionConstStringNamePtr p_parent_class_name, const GDExtensionClassCreationInfo4 *p_extension_funcs) {
	const std::string &name = name_of(p_class_name);
	const std::string &parent = name_of(p_parent_class_name);
	if (!is_our_library(p_library) || !p_extension_funcs) {
		return;
	}
	if (is_known_class(name)) {
		engine_error("Class '" + name + "' is already registered.");
		return;
	}
	if (!is_known_class(parent)) {
		engine_error("Parent class '" + parent + "' of '" + name + "' is not known.");
		return;
	}
	// The name was shown to be absent above, so this index creates a fresh record.
	ExtensionClass &record = engine->classes[name];
	record.callbacks = *p_extension_funcs;
	ClassDescription &description = record.description;
	description.name = name;
	description.parent = parent;
	description.is_virtual = p_extension_funcs->is_virtual;
	description.is_abstract = p_extension_funcs->is_abstract;
	description.is_exposed = p_extension_funcs->is_exposed;
	description.is_runtime = p_extension_funcs->is_runtime;
	description.has_icon = p_extension_funcs->icon_path && !text_of(p_extension_funcs->icon_path).empty();
	// The level stored is the one the engine is in during this call.
	description.registered_at_level = engine->current_level;
}

// Adds a method to a class that is already registered. Names are unique within the class, so an
// overload under the same name is refused.
void classdb_register_extension_class_method(GDExtensionClassLibraryPtr p_library,
		GDExtensionConstStringNamePtr p_class_name, const GDExtensionClassMethodInfo *p_method_info) {
	if (!is_our_library(p_library) || !p_method_info) {
		return;
	}
	auto found = engine->classes.find(name_of(p_class_name));
	if (found == engine->classes.end()) {
		engine_error("Method registered for unknown class '" + name_of(p_class_name) + "'.");
		return;
	}
	ExtensionClass &record = found->second;
	MethodDescription method;
	method.name = name_of(p_method_info->name);
	if (record.description.find_method(method.name)) {
		engine_error("Method '" + method.name + "' is already registered.");
		return;
	}
	method.flags = p_method_info->method_flags;
	method.has_return_value = p_method_info->has_return_value;
	// The return value's description is read only when the method has one. Otherwise it keeps its
	// defaults.
	if (method.has_return_value && p_method_info->return_value_info) {
		method.return_value =
				describe_property(*p_method_info->return_value_info, p_method_info->return_value_metadata);
	}
	// The argument metadata array is optional. Without it each argument gets the "none" value.
	for (uint32_t i = 0; i < p_method_info->argument_count; ++i) {
		method.arguments.push_back(describe_property(p_method_info->arguments_info[i],
				p_method_info->arguments_metadata ? p_method_info->arguments_metadata[i]
												  : GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE));
	}
	method.default_argument_count = p_method_info->default_argument_count;
	record.description.methods.push_back(std::move(method));
	// Both lists grow together, and only after every check has passed, so one index finds a
	// method's description and its functions.
	record.methods.push_back({ p_method_info->method_userdata, p_method_info->call_func, p_method_info->ptrcall_func });
}

// Removes a class along with its methods. Classes must go in reverse order of registration along a
// chain of descent.
void classdb_unregister_extension_class(
		GDExtensionClassLibraryPtr p_library, GDExtensionConstStringNamePtr p_class_name) {
	const std::string &name = name_of(p_class_name);
	if (!is_our_library(p_library)) {
		return;
	}
	if (engine->classes.count(name) == 0) {
		engine_error("Unregistering unknown class '" + name + "'.");
		return;
	}
	// Comparing direct parents is enough. With C under B under A, B blocks A, and B itself cannot
	// go before C.
	for (const auto &entry : engine->classes) {
		if (entry.second.description.parent == name) {
			engine_error("Class '" + name + "' still has the subclass '" + entry.first + "'.");
			return;
		}
	}
	engine->classes.erase(name);
}

// There is one slot, so a later callback replaces an earlier one and null clears it.
void editor_register_get_classes_used_callback(
		GDExtensionClassLibraryPtr p_library, GDExtensionEditorGetClassesUsedCallback p_callback) {
	if (is_our_library(p_library)) {
		engine->classes_used_callback = p_callback;
	}
}

// Empties the object of its extension instance and bindings while it is still live. A second call
// finds nothing left to free, which lets detach_library run before destroy_object.
void call_free_callbacks(Object *p_object) {
	// As the engine does: the extension instance goes first, then every binding.
	if (p_object->extension_instance && p_object->free_instance) {
		// The pointer is cleared before the call, so code that re-enters from the free function
		// does not free the instance twice.
		GDExtensionClassInstancePtr instance = p_object->extension_instance;
		p_object->extension_instance = nullptr;
		p_object->free_instance(p_object->class_userdata, instance);
	}
	// The list is moved out first, so a callback that changes the object's bindings cannot disturb
	// this loop.
	std::vector<InstanceBinding> bindings;
	bindings.swap(p_object->bindings);
	for (const InstanceBinding &binding : bindings) {
		if (binding.callbacks.free_callback) {
			binding.callbacks.free_callback(binding.token, p_object, binding.binding);
		}
	}
}

} // namespace

bool is_engine_class(const std::string &p_name) {
	for (const EngineClass &engine_class : ENGINE_CLASSES) {
		if (p_name == engine_class.name) {
			return true;
		}
	}
	return false;
}

// Looks in the engine's table and then among the extension classes. An unknown name gives the same
// empty text as the root class, so walks end there as well. It works without an engine, for engine
// classes only.
std::string parent_of(const std::string &p_class) {
	for (const EngineClass &engine_class : ENGINE_CLASSES) {
		if (p_class == engine_class.name) {
			return engine_class.parent;
		}
	}
	if (engine) {
		auto found = engine->classes.find(p_class);
		if (found != engine->classes.end()) {
			return found->second.description.parent;
		}
	}
	return "";
}

// p_class is taken by value because it serves as the cursor of the walk. A class counts as
// deriving from itself, and an empty name derives from nothing.
bool class_derives(std::string p_class, const std::string &p_ancestor) {
	for (; !p_class.empty(); p_class = parent_of(p_class)) {
		if (p_class == p_ancestor) {
			return true;
		}
	}
	return false;
}

// The extension class wins once object_set_instance has set it. The result refers to a field of
// the object and dies with it.
const std::string &object_class(const Object *p_object) {
	return p_object->extension_class.empty() ? p_object->engine_class : p_object->extension_class;
}

int64_t image_data_size(int64_t p_width, int64_t p_height, int32_t p_format, bool p_mipmaps) {
	// Bytes per pixel of the uncompressed formats, L8 (0) to RGBE9995 (16).
	constexpr int64_t PIXEL_SIZES[] = { 1, 2, 1, 2, 3, 4, 2, 2, 4, 8, 12, 16, 2, 4, 6, 8, 4 };
	// The table's length sets the upper limit, so formats after 16 are refused rather than read
	// past its end.
	if (p_format < 0 || p_format >= int32_t(std::size(PIXEL_SIZES))) {
		return -1;
	}
	// Each side is checked before the product is formed, which keeps the multiplication within
	// known bounds.
	if (p_width < 1 || p_width > IMAGE_MAX_WIDTH || p_height < 1 || p_height > IMAGE_MAX_HEIGHT ||
			p_width * p_height > IMAGE_MAX_PIXELS) {
		return -1;
	}
	// Adds up the levels, halving each side but not below 1. A 4x2 image at 4 bytes per pixel with
	// mipmaps takes 32 + 8 + 4 = 44 bytes, and without them only the first 32.
	int64_t size = 0;
	for (int64_t width = p_width, height = p_height;;
			width = std::max<int64_t>(1, width / 2), height = std::max<int64_t>(1, height / 2)) {
		size += width * height * PIXEL_SIZES[p_format];
		if (!p_mipmaps || (width == 1 && height == 1)) {
			break;
		}
	}
	return size;
}

// Creates an object and enters it in the live set, without which as_object would reject it. An
// engine must exist. The new object starts with a count of 1 that object_init_ref later takes
// over.
Object *new_object(const std::string &p_engine_class) {
	Object *object = new Object;
	object->engine_class = p_engine_class;
	object->ref_counted = class_derives(p_engine_class, "RefCounted");
	object->instance_id = engine->next_instance_id++;
	engine->objects.insert(object);
	return object;
}

// Tests the address only, without reading the object, so it can be asked about a pointer whose
// object is gone. Without an engine nothing is live.
bool object_is_live(const Object *p_object) {
	return engine && p_object && engine->objects.count(const_cast<Object *>(p_object)) != 0;
}

// The callbacks run first, while the object is still in the live set, because they may call
// interface functions with it. The caller must pass a live object.
void destroy_object(Object *p_object) {
	call_free_callbacks(p_object);
	packed_release(p_object->image.data);
	engine->objects.erase(p_object);
	delete p_object;
}

// Runs the library's free functions while its code is still loaded, then clears the pointers that
// lead into it. The object itself lives on and keeps its extension class name.
void detach_library(Object *p_object) {
	call_free_callbacks(p_object);
	p_object->free_instance = nullptr;
	p_object->class_userdata = nullptr;
}

// A count of zero means the object is going, and it cannot be revived from there.
bool object_reference(Object *p_object) {
	if (!p_object->ref_counted || p_object->reference_count == 0) {
		return false;
	}
	p_object->reference_count += 1;
	return true;
}

// True marks only the step from 1 to 0. A further call finds zero and answers false, so
// destruction is not triggered twice.
bool object_unreference(Object *p_object) {
	if (!p_object->ref_counted || p_object->reference_count == 0) {
		return false;
	}
	p_object->reference_count -= 1;
	return p_object->reference_count == 0;
}

// On a new object the count goes from 1 to 2 and back to 1, so the first holder owns the only
// reference. The next call takes it from 1 to 2 as a plain reference.
bool object_init_ref(Object *p_object) {
	if (!object_reference(p_object)) {
		return false;
	}
	// The first reference replaces the count of 1 that a new object starts with.
	if (p_object->reference_init_pending) {
		p_object->reference_init_pending = false;
		// The result can be ignored: the count was just raised from at least 1, so it cannot reach
		// zero here.
		object_unreference(p_object);
	}
	return true;
}

// Objects that are not RefCounted are left alone and end only through destroy_object. After this
// call p_object may no longer exist.
void drop_reference(Object *p_object) {
	if (p_object->ref_counted && object_unreference(p_object)) {
		destroy_object(p_object);
	}
}

// Maps an interface name to its function, or to null when unknown. The functions share one generic
// pointer type here, so a caller must cast the result back to the exact signature before calling
// it.
GDExtensionInterfaceFunctionPtr find_object_function(const std::string &p_name) {
	static const std::map<std::string, GDExtensionInterfaceFunctionPtr> functions = {
		{ "object_method_bind_ptrcall",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_method_bind_ptrcall) },
		{ "object_destroy", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_destroy) },
		{ "object_get_instance_binding",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_get_instance_binding) },
		{ "object_set_instance_binding",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_set_instance_binding) },
		{ "object_free_instance_binding",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_free_instance_binding) },
		{ "object_set_instance", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_set_instance) },
		{ "object_cast_to", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_cast_to) },
		{ "object_get_instance_id", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&object_get_instance_id) },
		{ "ref_get_object", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&ref_get_object) },
		{ "ref_set_object", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&ref_set_object) },
		{ "classdb_construct_object2", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&classdb_construct_object2) },
		{ "classdb_get_method_bind", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&classdb_get_method_bind) },
		{ "classdb_get_class_tag", reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&classdb_get_class_tag) },
		{ "classdb_register_extension_class5",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&classdb_register_extension_class5) },
		{ "classdb_register_extension_class_method",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&classdb_register_extension_class_method) },
		{ "classdb_unregister_extension_class",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&classdb_unregister_extension_class) },
		{ "editor_register_get_classes_used_callback",
				reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&editor_register_get_classes_used_callback) },
	};
	auto found = functions.find(p_name);
	return found == functions.end() ? nullptr : found->second;
}

} // namespace standin::internal
