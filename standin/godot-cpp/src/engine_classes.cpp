// The engine classes' methods, each a pointer call of the engine's method bind.
#include <godot_cpp/classes/image.hpp>
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/classes/ref_counted.hpp>

#include <godot_cpp/godot.hpp>

namespace godot {

namespace {

// The bind is resolved here, at call time, because the CachedMethodBind objects below are
// constructed before the engine's interface pointers have been loaded.
void ptrcall(internal::CachedMethodBind &p_bind, GodotObject *p_object, const GDExtensionConstTypePtr *p_args,
		GDExtensionTypePtr r_return) {
	internal::gdextension_interface_object_method_bind_ptrcall(p_bind.get(), p_object, p_args, r_return);
}

// The engine writes the result through an untyped pointer, so the local must be a GDExtensionBool
// and not a C++ bool, whose size and representation are the compiler's choice.
bool ptrcall_bool(internal::CachedMethodBind &p_bind, GodotObject *p_object) {
	GDExtensionBool result = false;
	ptrcall(p_bind, p_object, nullptr, &result);
	return result != 0;
}

// A pointer call passes integers as 64 bits whatever width the method declares. The callers narrow
// the result to int32_t or to an enumeration; a 32-bit local here would be overrun.
int64_t ptrcall_int(internal::CachedMethodBind &p_bind, GodotObject *p_object) {
	int64_t result = 0;
	ptrcall(p_bind, p_object, nullptr, &result);
	return result;
}

internal::CachedMethodBind ref_counted_init_ref("RefCounted", "init_ref");
internal::CachedMethodBind ref_counted_reference("RefCounted", "reference");
internal::CachedMethodBind ref_counted_unreference("RefCounted", "unreference");
internal::CachedMethodBind ref_counted_get_reference_count("RefCounted", "get_reference_count");
internal::CachedMethodBind image_get_format("Image", "get_format");
internal::CachedMethodBind image_has_mipmaps("Image", "has_mipmaps");
internal::CachedMethodBind image_get_width("Image", "get_width");
internal::CachedMethodBind image_get_height("Image", "get_height");
internal::CachedMethodBind image_get_data("Image", "get_data");
internal::CachedMethodBind image_set_data("Image", "set_data");

} // namespace

uint64_t Object::get_instance_id() const {
	return internal::gdextension_interface_object_get_instance_id(_owner);
}

bool RefCounted::init_ref() {
	return ptrcall_bool(ref_counted_init_ref, _owner);
}

bool RefCounted::reference() {
	return ptrcall_bool(ref_counted_reference, _owner);
}

bool RefCounted::unreference() {
	return ptrcall_bool(ref_counted_unreference, _owner);
}

int32_t RefCounted::get_reference_count() const {
	return int32_t(ptrcall_int(ref_counted_get_reference_count, _owner));
}

Image::Format Image::get_format() const {
	return Format(ptrcall_int(image_get_format, _owner));
}

bool Image::has_mipmaps() const {
	return ptrcall_bool(image_has_mipmaps, _owner);
}

int32_t Image::get_width() const {
	return int32_t(ptrcall_int(image_get_width, _owner));
}

int32_t Image::get_height() const {
	return int32_t(ptrcall_int(image_get_height, _owner));
}

// The array is constructed empty first, since the pointer call assigns its result to an existing
// value. The local then owns that result and destroys it as usual.
PackedByteArray Image::get_data() const {
	PackedByteArray data;
	ptrcall(image_get_data, _owner, nullptr, data._native_ptr());
	return data;
}

void Image::set_data(
		int32_t p_width, int32_t p_height, bool p_use_mipmaps, Image::Format p_format, const PackedByteArray &p_data) {
	// The engine reads each integer argument as 64 bits through its address. Passing &p_width
	// directly would make it read 8 bytes from a 4-byte parameter, hence the widened copies.
	const int64_t width = p_width;
	const int64_t height = p_height;
	const GDExtensionBool use_mipmaps = p_use_mipmaps;
	const int64_t format = p_format;
	// The entries must stay in the order of the engine method's parameters, because nothing in a
	// pointer call checks types or positions. The array wrapper already holds an engine value, so
	// its own storage is passed.
	const GDExtensionConstTypePtr arguments[] = { &width, &height, &use_mipmaps, &format, p_data._native_ptr() };
	ptrcall(image_set_data, _owner, arguments, nullptr);
}

} // namespace godot
