#pragma once

#include <cstdint>

#include <gdextension_interface.h>

namespace godot {

// An engine PackedFloat64Array, held as the engine's opaque value. Copies
// share the buffer; write access makes it unique first.
class PackedFloat64Array {
	// The engine keeps pointers in it.
	alignas(8) uint8_t opaque[16] = {};

public:
	PackedFloat64Array();
	PackedFloat64Array(const PackedFloat64Array &p_other);
	PackedFloat64Array &operator=(const PackedFloat64Array &p_other);
	~PackedFloat64Array();

	int64_t size() const;
	// Null for an empty array, which has no element to point at.
	const double *ptr() const;
	double *ptrw();

	GDExtensionTypePtr _native_ptr() const { return const_cast<uint8_t *>(opaque); }
};

} // namespace godot
