#pragma once

#include <cstdint>

#include <gdextension_interface.h>

namespace godot {

// An engine String, held as the engine's opaque value.
class String {
	// The engine keeps pointers in it.
	alignas(8) uint8_t opaque[8] = {};

public:
	String();
	String(const char *p_utf8);
	String(const String &p_other);
	String &operator=(const String &p_other);
	~String();

	GDExtensionStringPtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
