#pragma once

#include <cstdint>

#include <gdextension_interface.h>

namespace godot {

// An engine StringName, held as the engine's opaque value.
class StringName {
	// The engine keeps pointers in it.
	alignas(8) uint8_t opaque[8] = {};

public:
	StringName();
	StringName(const char *p_latin1);
	StringName(const StringName &p_other);
	StringName &operator=(const StringName &p_other);
	~StringName();

	GDExtensionStringNamePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
