// A bound member function as the engine calls it: by Variants or by pointers
// to native values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <gdextension_interface.h>
#include <godot_cpp/classes/wrapped.hpp>
#include <godot_cpp/core/binder_common.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/core/type_info.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

class MethodBind {
	std::string name;
	std::string instance_class;
	int argument_count = 0;
	bool returns = false;
	std::vector<std::string> argument_names;

protected:
	void set_argument_count(int p_count) { argument_count = p_count; }
	void set_returns(bool p_returns) { returns = p_returns; }

	// The Variant that a Variant call gives for parameter p_index, as the
	// release binding layer finds it: the given argument, without a test of
	// its type, or else the default value that stands in for a missing one.
	// Binding records no default values, so a missing argument has none: the
	// real layer reads its default-value array out of bounds there, and this
	// one stops the process with a message instead.
	const Variant &given_or_default(
			const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count, int p_index) const;

public:
	virtual ~MethodBind() = default;

	const std::string &get_name() const { return name; }
	void set_name(const std::string &p_name) { name = p_name; }
	const std::string &get_instance_class() const { return instance_class; }
	void set_instance_class(const std::string &p_class) { instance_class = p_class; }
	int get_argument_count() const { return argument_count; }
	bool has_return() const { return returns; }
	const std::vector<std::string> &get_argument_names() const { return argument_names; }
	void set_argument_names(const std::vector<std::string> &p_names) { argument_names = p_names; }

	// Index -1 is the return value.
	virtual GDExtensionVariantType get_argument_type(int p_argument) const = 0;
	virtual PropertyInfo get_argument_info(int p_argument) const = 0;
	virtual GDExtensionClassMethodArgumentMetadata get_argument_metadata(int p_argument) const = 0;

	virtual Variant call(GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *p_args,
			GDExtensionInt p_argument_count, GDExtensionCallError &r_error) const = 0;
	virtual void ptrcall(GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *p_args,
			GDExtensionTypePtr r_return) const = 0;

	// The engine-facing entry points; the method bind is their user data.
	static void bind_call(void *p_method_userdata, GDExtensionClassInstancePtr p_instance,
			const GDExtensionConstVariantPtr *p_args, GDExtensionInt p_argument_count, GDExtensionVariantPtr r_return,
			GDExtensionCallError *r_error);
	static void bind_ptrcall(void *p_method_userdata, GDExtensionClassInstancePtr p_instance,
			const GDExtensionConstTypePtr *p_args, GDExtensionTypePtr r_return);
};

namespace internal {
// Never defined: the release binding layer holds every bound member function
// as a member of this class, so that one method-bind type serves every class
// with the same signature.
class AnyBoundClass;
} // namespace internal

// A non-const member function with a return value.
template <typename R, typename... P> class MethodBindTR : public MethodBind {
	using Method = R (internal::AnyBoundClass::*)(P...);
	Method method;

	static constexpr std::array<GDExtensionVariantType, sizeof...(P) + 1> types = {
		GetTypeInfo<std::decay_t<R>>::VARIANT_TYPE, GetTypeInfo<std::decay_t<P>>::VARIANT_TYPE...
	};
	static constexpr std::array<GDExtensionClassMethodArgumentMetadata, sizeof...(P) + 1> metadata = {
		GetTypeInfo<std::decay_t<R>>::METADATA, GetTypeInfo<std::decay_t<P>>::METADATA...
	};

	static internal::AnyBoundClass *get_instance(GDExtensionClassInstancePtr p_instance) {
		return reinterpret_cast<internal::AnyBoundClass *>(static_cast<Wrapped *>(p_instance));
	}

	template <size_t... Is>
	R call_with_variants(internal::AnyBoundClass *p_instance, const GDExtensionConstVariantPtr *p_args,
			GDExtensionInt p_argument_count, std::index_sequence<Is...>) const {
		// Braced initialization converts the arguments in order; the converted
		// values, references among them, live until the call has returned.
		std::tuple<std::decay_t<P>...> arguments{ VariantCaster<std::decay_t<P>>::cast(
				given_or_default(p_args, p_argument_count, int(Is)))... };
		return (p_instance->*method)(std::get<Is>(arguments)...);
	}

	template <size_t... Is>
	R call_with_pointers(internal::AnyBoundClass *p_instance, const GDExtensionConstTypePtr *p_args,
			std::index_sequence<Is...>) const {
		return (p_instance->*method)(PtrToArg<std::decay_t<P>>::convert(p_args[Is])...);
	}

public:
	explicit MethodBindTR(Method p_method) : method(p_method) {
		set_argument_count(int(sizeof...(P)));
		set_returns(true);
	}

	GDExtensionVariantType get_argument_type(int p_argument) const override { return types[size_t(p_argument + 1)]; }
	GDExtensionClassMethodArgumentMetadata get_argument_metadata(int p_argument) const override {
		return metadata[size_t(p_argument + 1)];
	}
	PropertyInfo get_argument_info(int p_argument) const override {
		using InfoGetter = PropertyInfo (*)();
		static constexpr std::array<InfoGetter, sizeof...(P) + 1> infos = {
			&GetTypeInfo<std::decay_t<R>>::get_class_info, &GetTypeInfo<std::decay_t<P>>::get_class_info...
		};
		return infos[size_t(p_argument + 1)]();
	}

	// As in the release binding layer: neither the number nor the types of
	// the arguments are tested; arguments after the last parameter are not
	// looked at.
	Variant call(GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *p_args,
			GDExtensionInt p_argument_count, GDExtensionCallError &r_error) const override {
		r_error.error = GDEXTENSION_CALL_OK;
		return Variant(call_with_variants(
				get_instance(p_instance), p_args, p_argument_count, std::index_sequence_for<P...>{}));
	}

	void ptrcall(GDExtensionClassInstancePtr p_instance, const GDExtensionConstTypePtr *p_args,
			GDExtensionTypePtr r_return) const override {
		PtrToArg<std::decay_t<R>>::encode(
				call_with_pointers(get_instance(p_instance), p_args, std::index_sequence_for<P...>{}), r_return);
	}
};

template <typename T, typename R, typename... P> MethodBind *create_method_bind(R (T::*p_method)(P...)) {
	using Bind = MethodBindTR<R, P...>;
	MethodBind *bind = memnew(Bind(reinterpret_cast<R (internal::AnyBoundClass::*)(P...)>(p_method)));
	bind->set_instance_class(T::get_class_static());
	return bind;
}

} // namespace godot
