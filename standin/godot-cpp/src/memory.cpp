/*
 * Routes allocations to the engine's allocator, so the interface pointers must be loaded before
 * any of these functions runs.
 */
#include <godot_cpp/core/memory.hpp>

#include <godot_cpp/godot.hpp>

void *operator new(size_t p_size, const char *p_description) {
	(void)p_description;
	return godot::Memory::alloc_static(p_size);
}

// Called implicitly only when a constructor throws during the matching new expression.
void operator delete(void *p_memory, const char *p_description) {
	(void)p_description;
	godot::Memory::free_static(p_memory);
}

namespace godot {

void *Memory::alloc_static(size_t p_bytes) {
	return internal::gdextension_interface_mem_alloc(p_bytes);
}

void Memory::free_static(void *p_memory) {
	internal::gdextension_interface_mem_free(p_memory);
}

} // namespace godot
