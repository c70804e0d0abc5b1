// The refusal of Variant calls outside a bound method's signature.
//
// In its release configuration the binding layer converts a Variant call's
// arguments without testing them: with fewer arguments than parameters (and
// no default values) it reads its default-value array out of bounds, and a
// mistyped argument goes through the engine's conversion into the method.
// GuardedMethodBindTR is the binding layer's own method-bind object for a
// non-const member function with a result (MethodBindTR), with only its
// Variant call overridden: it tests the arguments first and then hands the
// call on unchanged. The pointer call, the description the engine receives
// and everything else stay the binding layer's.
#pragma once

#include <cstdint>

#include <gdextension_interface.h>
#include <godot_cpp/core/method_bind.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace daubwell {

// A Variant of p_given type may go to the conversion for p_declared: its own
// type, and what a script naturally passes in two places: nil for an object
// (an empty reference) and an integer for a float.
constexpr bool takes_variant_type(GDExtensionVariantType p_declared, GDExtensionVariantType p_given) {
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

// A member function, converted to a pointer to a member of whatever class
// the binding layer's MethodBindTR holds it as: its release form takes every
// method as a member of a placeholder class, so that one instantiation serves
// all classes with the same signature.
template <typename T, typename R, typename... P> class AnyClassMethod {
	template <typename C> using Pointer = R (C::*)(P...);
	Pointer<T> method;

public:
	explicit AnyClassMethod(Pointer<T> p_method) : method(p_method) {}
	template <typename C> operator Pointer<C>() const { return reinterpret_cast<Pointer<C>>(method); }
};

template <typename R, typename... P> class GuardedMethodBindTR : public godot::MethodBindTR<R, P...> {
	using Unguarded = godot::MethodBindTR<R, P...>;

public:
	template <typename T>
	explicit GuardedMethodBindTR(R (T::*p_method)(P...)) : Unguarded(AnyClassMethod<T, R, P...>(p_method)) {}

	// Too few arguments answer TOO_FEW_ARGUMENTS with the parameter count; the
	// first argument of a type its parameter does not take answers
	// INVALID_ARGUMENT with its position and the declared type. Arguments
	// after the last parameter are not looked at, as the binding layer
	// ignores them.
	godot::Variant call(GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *p_args,
			GDExtensionInt p_argument_count, GDExtensionCallError &r_error) const override {
		constexpr int32_t PARAMETER_COUNT = int32_t(sizeof...(P));
		if (p_argument_count < PARAMETER_COUNT) {
			r_error.error = GDEXTENSION_CALL_ERROR_TOO_FEW_ARGUMENTS;
			r_error.argument = 0;
			r_error.expected = PARAMETER_COUNT;
			return godot::Variant();
		}
		for (int32_t position = 0; position < PARAMETER_COUNT; position++) {
			const GDExtensionVariantType declared = this->get_argument_type(position);
			const GDExtensionVariantType given =
					GDExtensionVariantType(static_cast<const godot::Variant *>(p_args[position])->get_type());
			if (!takes_variant_type(declared, given)) {
				r_error.error = GDEXTENSION_CALL_ERROR_INVALID_ARGUMENT;
				r_error.argument = position;
				r_error.expected = int32_t(declared);
				return godot::Variant();
			}
		}
		return Unguarded::call(p_instance, p_args, p_argument_count, r_error);
	}
};

// What the binding layer's create_method_bind makes for such a function, in
// its guarded form.
template <typename T, typename R, typename... P> godot::MethodBind *create_guarded_method_bind(R (T::*p_method)(P...)) {
	using Bind = GuardedMethodBindTR<R, P...>;
	godot::MethodBind *bind = memnew(Bind(p_method));
	bind->set_instance_class(T::get_class_static());
	return bind;
}

} // namespace daubwell
