/*
 * Adapts the engine's two ways of calling a bound method to MethodBind objects, which arrive as
 * the method's user data. A Variant call goes through bind_call() to call(), and a typed call
 * through bind_ptrcall() to ptrcall(). given_or_default() supplies one Variant argument and stops
 * the process when it was not given.
 */
#include <godot_cpp/core/method_bind.hpp>

#include <cstdio>
#include <cstdlib>

#include <godot_cpp/godot.hpp>

namespace godot {

// With 3 parameters, 1 given argument and index 1, missing is 2 and the default index is 1 - 1 +
// (0 - 2) = -2.
const Variant &MethodBind::given_or_default(
		const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count, int p_index) const {
	if (p_index < p_argument_count) {
		return *static_cast<const Variant *>(p_args[p_index]);
	}
	// The layer takes the missing last arguments from the end of its default
	// values; with none recorded, the index it would read is negative.
	constexpr int64_t DEFAULT_VALUE_COUNT = 0;
	const int64_t missing = int64_t(argument_count) - p_argument_count;
	const int64_t default_index = int64_t(p_index) - p_argument_count + (DEFAULT_VALUE_COUNT - missing);
	std::fprintf(stderr,
			"stand-in binding layer: a Variant call of %s::%s with %lld of its %d arguments reads default value "
			"%lld of %lld, which does not exist. The release binding layer reads outside its default values "
			"here (undefined behaviour, in practice a crash of the engine); the extension must refuse such a call "
			"before it gets here. Stopping.\n",
			instance_class.c_str(), name.c_str(), static_cast<long long>(p_argument_count), argument_count,
			static_cast<long long>(default_index), static_cast<long long>(DEFAULT_VALUE_COUNT));
	// Flushed explicitly because abort() need not flush open streams.
	std::fflush(stderr);
	std::abort();
}

void MethodBind::bind_call(void *p_method_userdata, GDExtensionClassInstancePtr p_instance,
		const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count, GDExtensionVariantPtr r_return,
		GDExtensionCallError *r_error) {
	const MethodBind *bind = static_cast<const MethodBind *>(p_method_userdata);
	*r_error = GDExtensionCallError{ GDEXTENSION_CALL_OK, 0, 0 };
	// The local owns the result and destroys it on return, so the engine receives a copy. The copy
	// is made even when call() has set an error.
	const Variant result = bind->call(p_instance, p_args, p_argument_count, *r_error);
	// The engine hands over a nil Variant, which needs no destruction first.
	internal::gdextension_interface_variant_new_copy(r_return, result._native_ptr());
}

void MethodBind::bind_ptrcall(void *p_method_userdata, GDExtensionClassInstancePtr p_instance,
		const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return) {
	static_cast<const MethodBind *>(p_method_userdata)->ptrcall(p_instance, p_args, r_return);
}

} // namespace godot
