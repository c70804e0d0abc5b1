#include <godot_cpp/core/method_bind.hpp>

#include <godot_cpp/godot.hpp>

namespace godot {

// A Variant that the declared type would only get by the engine's lossy
// conversion is refused; what a script naturally passes is not: no object
// for an object, an integer for a float.
static bool accepts_variant_type(GDExtensionVariantType p_declared, GDExtensionVariantType p_given) {
	if (p_given == p_declared) {
		return true;
	}
	if (p_declared == GDEXTENSION_VARIANT_TYPE_OBJECT) {
		return p_given == GDEXTENSION_VARIANT_TYPE_NIL;
	}
	if (p_declared == GDEXTENSION_VARIANT_TYPE_FLOAT) {
		return p_given == GDEXTENSION_VARIANT_TYPE_INT;
	}
	return false;
}

bool MethodBind::check_variant_arguments(const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count,
		GDExtensionCallError &r_error) const {
	if (p_argument_count < argument_count) {
		r_error.error = GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = 0;
		r_error.expected = argument_count;
		return false;
	}
	for (int i = 0; i < argument_count; i++) {
		const GDExtensionVariantType declared = get_argument_type(i);
		if (!accepts_variant_type(declared, internal::gdextension_interface_variant_get_type(p_args[i]))) {
			r_error.error = GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT;
			r_error.argument = i;
			r_error.expected = int32_t(declared);
			return false;
		}
	}
	return true;
}

void MethodBind::bind_call(void *p_method_userdata, GDExtensionClassInstancePtr p_instance,
		const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count, GDExtensionVariantPtr r_return,
		GDExtensionCallError *r_error) {
	const MethodBind *bind = static_cast<const MethodBind *>(p_method_userdata);
	*r_error = GDExtensionCallError{ GDEXTENSION_CALL_OK, 0, 0 };
	const Variant result = bind->call(p_instance, p_args, p_argument_count, *r_error);
	// The engine hands over a nil Variant, which needs no destruction first.
	internal::gdextension_interface_variant_new_copy(r_return, result._native_ptr());
}

void MethodBind::bind_ptrcall(void *p_method_userdata, GDExtensionClassInstancePtr p_instance,
		const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return) {
	static_cast<const MethodBind *>(p_method_userdata)->ptrcall(p_instance, p_args, r_return);
}

} // namespace godot
