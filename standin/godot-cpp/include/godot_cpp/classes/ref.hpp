// A counted reference to a RefCounted object, kept through the engine's own
// count: the last reference to go destroys the object.
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>

namespace godot {

template <typename T> class Ref {
	T *reference = nullptr;

	void ref(const Ref &p_from) {
		if (p_from.reference == reference) {
			return;
		}
		unref();
		if (p_from.reference && p_from.reference->reference()) {
			reference = p_from.reference;
		}
	}

	// An object that refuses a further reference (it is already going) leaves
	// the Ref empty.
	void ref_pointer(T *p_object) {
		if (p_object && p_object->init_ref()) {
			reference = p_object;
		}
	}

public:
	Ref() = default;
	Ref(T *p_object) { ref_pointer(p_object); }
	Ref(const Ref &p_from) { ref(p_from); }
	Ref(Ref &&p_from) noexcept : reference(p_from.reference) { p_from.reference = nullptr; }
	~Ref() { unref(); }

	Ref &operator=(const Ref &p_from) {
		ref(p_from);
		return *this;
	}
	Ref &operator=(Ref &&p_from) noexcept {
		if (this != &p_from) {
			unref();
			reference = p_from.reference;
			p_from.reference = nullptr;
		}
		return *this;
	}

	T *operator->() const { return reference; }
	T &operator*() const { return *reference; }
	T *ptr() const { return reference; }

	bool is_valid() const { return reference != nullptr; }
	bool is_null() const { return reference == nullptr; }

	void unref() {
		if (reference && reference->unreference()) {
			memdelete(reference);
		}
		reference = nullptr;
	}
};

} // namespace godot
