// A counted reference to a RefCounted object, kept through the engine's own
// count: the last reference to go destroys the object.
#pragma once

#include <utility>

#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/core/memory.hpp>

namespace godot {

template <typename T> class Ref {
	T *held = nullptr;

	// Each takes hold of p_object, or leaves the Ref empty when there is none
	// or it refuses a reference (it is already going). A new object's first
	// reference replaces the count it was made with; any later one adds one.
	void hold_new(T *p_object) { held = p_object != nullptr && p_object->init_ref() ? p_object : nullptr; }
	void hold_shared(T *p_object) { held = p_object != nullptr && p_object->reference() ? p_object : nullptr; }

	// Gives up the reference; whoever gives up the last one destroys the object.
	void let_go() {
		T *object = std::exchange(held, nullptr);
		if (object != nullptr && object->unreference()) {
			memdelete(object);
		}
	}

public:
	Ref() = default;
	Ref(T *p_object) { hold_new(p_object); }
	Ref(const Ref &p_other) { hold_shared(p_other.held); }
	Ref(Ref &&p_other) noexcept : held(std::exchange(p_other.held, nullptr)) {}
	~Ref() { let_go(); }

	Ref &operator=(const Ref &p_other) {
		if (p_other.held != held) {
			let_go();
			hold_shared(p_other.held);
		}
		return *this;
	}
	Ref &operator=(Ref &&p_other) noexcept {
		if (&p_other != this) {
			let_go();
			held = std::exchange(p_other.held, nullptr);
		}
		return *this;
	}

	T *operator->() const { return held; }
	T &operator*() const { return *held; }
	T *ptr() const { return held; }

	bool is_valid() const { return held != nullptr; }
	bool is_null() const { return held == nullptr; }

	void unref() { let_go(); }
};

} // namespace godot
