// The C++ side of an engine object. Engine classes wrap an object the engine
// made; extension classes construct their engine object and attach
// themselves to it as its instance.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/memory.hpp>

namespace godot {

using GodotObject = void;

// Declared ahead because the friend declarations in Wrapped and in both macros name it, and the
// macros do so with the qualified form ::godot::ClassDB, which needs an earlier declaration.
// Including its header here would be circular, since that header includes this one.
class ClassDB;

namespace internal {

// The extension instance that the next Wrapped constructed on this thread
// becomes: the create-instance callback announces it just before it
// constructs the object, and the base constructor attaches the new engine
// object to it.
struct ExtensionInstanceToBe {
	// Null when nothing is announced. The create-instance callback fills it with
	// T::get_class_static(), a string literal produced by GDCLASS, so the pointer stays good for
	// as long as the library is loaded and needs no copy or release.
	const char *class_name = nullptr;
	// Points at the function-local static inside T::_gde_binding_callbacks(), so its address does
	// not change between calls. For a GDCLASS type the create callback in that table returns null
	// and the free callback does nothing, because the instance itself is the binding and its
	// memory is released through the class's free-instance callback instead.
	const GDExtensionInstanceBindingCallbacks *binding_callbacks = nullptr;
};
// Call this directly before constructing the instance, on the same thread: the announcement goes
// to whichever Wrapped is constructed next, so creating another wrapper in between would attach
// the wrong one. The create-instance callback passes a temporary, which is gone by the time the
// constructor runs, so the contents have to be copied and not kept by address.
void expect_extension_instance(const ExtensionInstanceToBe &p_instance);

} // namespace internal

// Root of every wrapper. A class name or an engine pointer given to a constructor travels
// unchanged up the chain to here: Image() calls Image("Image"), which passes "Image" through
// Resource, RefCounted and Object, so a single engine object of the most derived engine class is
// made. GDCLASS adds no such constructors, so an extension class derived from Image that
// default-constructs its base also asks for an "Image", and the announcement is what ties that
// object to the extension class.
class Wrapped {
	// Opens the protected constructors and hooks of this class to ClassDB. Friendship is not
	// inherited, which is why GDEXTENSION_CLASS and GDCLASS each repeat the declaration for the
	// class they are used in.
	friend class ClassDB;

protected:
	// Constructs an engine object of the named class, and attaches it to the
	// announced extension instance if there is one.
	explicit Wrapped(const char *p_godot_class);
	// Wraps an existing engine object.
	explicit Wrapped(GodotObject *p_godot_object);

	// Fallback for classes that bind nothing. It is static and found by name, not by virtual
	// dispatch: initialize_class() calls m_class::_bind_methods(), which picks the class's own
	// version or else the nearest inherited one. An extension class derived from another extension
	// class should therefore declare its own, even an empty one, or its parent's version runs for
	// it as well.
	static void _bind_methods() {}
	// Default that ignores the notification. A class handles notifications by declaring a function
	// with this name and signature, which hides this one; the _notificationv made by GDCLASS then
	// calls it as m_class::_notification. Only that one handler runs, so a class that also wants
	// its parent's handling has to call the parent's version itself. The cast to void merely marks
	// the parameter as used.
	void _notification(int32_t p_what) { (void)p_what; }

public:
	// Ends the chain of names: both macros hide this function with one returning their own class
	// name, and get_parent_class_static() asks the parent for its name. For Image the pair is
	// "Image" and "Resource"; for Object it is "Object" and this "Wrapped". The name comes from
	// the type written in the call, not from the object's dynamic type.
	static constexpr const char *get_class_static() { return "Wrapped"; }

	// A copy would hold the same _owner as the original, giving one engine object two wrappers
	// while its binding knows of only one. Declaring this also keeps the compiler from generating
	// moves, so a wrapper stays at the address under which the engine knows it. Pass wrappers by
	// pointer, or by Ref when they are reference counted.
	Wrapped(const Wrapped &) = delete;
	// Assigning would replace _owner, leaving this wrapper pointing at a different engine object
	// from the one whose binding leads here. Derived classes lose their implicit copy assignment
	// too, since it would have to call this one.
	Wrapped &operator=(const Wrapped &) = delete;

	// The only two virtual operations of every wrapper, in this slot order.
	virtual bool _is_extension_class() const { return false; }
	// Virtual so that destruction through a base pointer reaches the most derived class. It leaves
	// _owner alone: ending a wrapper does not by itself end the engine object. The binding free
	// callback and ClassDB::_free_instance_func both call the destructor explicitly and then hand
	// the memory to Memory::free_static, so destruction and release are separate steps there, and
	// a plain delete must not take their place.
	virtual ~Wrapped() = default;

	// Engine wrappers handle no notification; extension classes dispatch to
	// their own _notification.
	void _notificationv(int32_t p_what) { (void)p_what; }

	// The engine object behind this wrapper, null until a constructor has supplied it. It is a
	// plain pointer without ownership: no destructor here releases it, and a counted hold on the
	// object is the job of Ref. ClassDB::_create_instance_func returns this value to the engine as
	// the newly created object, so it has to be set by the time the constructor of the extension
	// class finishes.
	GodotObject *_owner = nullptr;
};

} // namespace godot

// Declares an engine class wrapper.
#define GDEXTENSION_CLASS(m_class, m_inherits)                                                                         \
private:                                                                                                               \
	friend class ::godot::ClassDB;                                                                                     \
	friend class ::godot::Wrapped;                                                                                     \
                                                                                                                       \
protected:                                                                                                             \
	explicit m_class(const char *p_godot_class) : m_inherits(p_godot_class) {}                                         \
	explicit m_class(::godot::GodotObject *p_godot_object) : m_inherits(p_godot_object) {}                             \
                                                                                                                       \
	static void *_gde_binding_create_callback(void *p_token, void *p_instance) {                                       \
		(void)p_token;                                                                                                 \
		return memnew(m_class(static_cast<::godot::GodotObject *>(p_instance)));                                       \
	}                                                                                                                  \
	static void _gde_binding_free_callback(void *p_token, void *p_instance, void *p_binding) {                         \
		(void)p_token;                                                                                                 \
		(void)p_instance;                                                                                              \
		m_class *wrapper = static_cast<m_class *>(p_binding);                                                          \
		wrapper->~m_class();                                                                                           \
		::godot::Memory::free_static(wrapper);                                                                         \
	}                                                                                                                  \
	static GDExtensionBool _gde_binding_reference_callback(                                                            \
			void *p_token, void *p_binding, GDExtensionBool p_reference) {                                             \
		(void)p_token;                                                                                                 \
		(void)p_binding;                                                                                               \
		(void)p_reference;                                                                                             \
		return true;                                                                                                   \
	}                                                                                                                  \
                                                                                                                       \
public:                                                                                                                \
	typedef m_class self_type;                                                                                         \
	typedef m_inherits parent_type;                                                                                    \
                                                                                                                       \
	m_class() : m_class(#m_class) {}                                                                                   \
                                                                                                                       \
	static constexpr const char *get_class_static() {                                                                  \
		return #m_class;                                                                                               \
	}                                                                                                                  \
	static constexpr const char *get_parent_class_static() {                                                           \
		return m_inherits::get_class_static();                                                                         \
	}                                                                                                                  \
	static const GDExtensionInstanceBindingCallbacks *_gde_binding_callbacks() {                                       \
		static const GDExtensionInstanceBindingCallbacks callbacks = { _gde_binding_create_callback,                   \
			_gde_binding_free_callback, _gde_binding_reference_callback };                                             \
		return &callbacks;                                                                                             \
	}                                                                                                                  \
                                                                                                                       \
private:

// Declares an extension class. Its engine object carries the instance itself
// as its binding, so the binding callbacks have nothing to make or free.
#define GDCLASS(m_class, m_inherits)                                                                                   \
private:                                                                                                               \
	friend class ::godot::ClassDB;                                                                                     \
	friend class ::godot::Wrapped;                                                                                     \
                                                                                                                       \
	static void *_gde_binding_create_callback(void *p_token, void *p_instance) {                                       \
		(void)p_token;                                                                                                 \
		(void)p_instance;                                                                                              \
		return nullptr;                                                                                                \
	}                                                                                                                  \
	static void _gde_binding_free_callback(void *p_token, void *p_instance, void *p_binding) {                         \
		(void)p_token;                                                                                                 \
		(void)p_instance;                                                                                              \
		(void)p_binding;                                                                                               \
	}                                                                                                                  \
	static GDExtensionBool _gde_binding_reference_callback(                                                            \
			void *p_token, void *p_binding, GDExtensionBool p_reference) {                                             \
		(void)p_token;                                                                                                 \
		(void)p_binding;                                                                                               \
		(void)p_reference;                                                                                             \
		return true;                                                                                                   \
	}                                                                                                                  \
                                                                                                                       \
public:                                                                                                                \
	typedef m_class self_type;                                                                                         \
	typedef m_inherits parent_type;                                                                                    \
                                                                                                                       \
	static constexpr const char *get_class_static() {                                                                  \
		return #m_class;                                                                                               \
	}                                                                                                                  \
	static constexpr const char *get_parent_class_static() {                                                           \
		return m_inherits::get_class_static();                                                                         \
	}                                                                                                                  \
	static const GDExtensionInstanceBindingCallbacks *_gde_binding_callbacks() {                                       \
		static const GDExtensionInstanceBindingCallbacks callbacks = { _gde_binding_create_callback,                   \
			_gde_binding_free_callback, _gde_binding_reference_callback };                                             \
		return &callbacks;                                                                                             \
	}                                                                                                                  \
                                                                                                                       \
	/* Binds the class's members once per loaded library; the flag is never cleared. */                                \
	static void initialize_class() {                                                                                   \
		static bool initialized = false;                                                                               \
		if (initialized) {                                                                                             \
			return;                                                                                                    \
		}                                                                                                              \
		m_class::_bind_methods();                                                                                      \
		initialized = true;                                                                                            \
	}                                                                                                                  \
                                                                                                                       \
	void _notificationv(int32_t p_what) {                                                                              \
		m_class::_notification(p_what);                                                                                \
	}                                                                                                                  \
	bool _is_extension_class() const override {                                                                        \
		return true;                                                                                                   \
	}                                                                                                                  \
                                                                                                                       \
private:
