// Allocation through the engine's allocator, so that the engine accounts for
// every block the library holds.
#pragma once

#include <cstddef>
#include <type_traits>

#include <godot_cpp/godot.hpp>

// The description only distinguishes this form from the ordinary placement new.
void *operator new(size_t p_size, const char *p_description);
void operator delete(void *p_memory, const char *p_description);

namespace godot {

class Wrapped;

class Memory {
public:
	static void *alloc_static(size_t p_bytes);
	static void free_static(void *p_memory);
};

template <typename T> T *_post_initialize(T *p_object) {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		p_object->_notificationv(T::NOTIFICATION_POSTINITIALIZE);
	}
	return p_object;
}

#define memnew(m_class) ::godot::_post_initialize(new ("") m_class)

// Objects of the engine belong to the engine: deleting one destroys the engine
// object, which in turn frees its wrapper through the instance binding.
template <typename T> void memdelete(T *p_object) {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		internal::gdextension_interface_object_destroy(p_object->_owner);
	} else {
		p_object->~T();
		Memory::free_static(p_object);
	}
}

} // namespace godot
