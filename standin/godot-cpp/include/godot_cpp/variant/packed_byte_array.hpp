#pragma once

#include <cstdint>

#include <gdextension_interface.h>

namespace godot {

// An engine PackedByteArray, held as the engine's opaque value. Copies share
// the buffer; write access makes it unique first.
class PackedByteArray {
	// The engine keeps pointers in it.
	alignas(8) uint8_t opaque[16] = {};

public:
	PackedByteArray();
	PackedByteArray(const PackedByteArray &p_other);
	PackedByteArray &operator=(const PackedByteArray &p_other);
	~PackedByteArray();

	int64_t size() const;
	int64_t resize(int64_t p_size);
	// Null for an empty array, which has no element to point at.
	const uint8_t *ptr() const;
	uint8_t *ptrw();

	GDExtensionTypePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
