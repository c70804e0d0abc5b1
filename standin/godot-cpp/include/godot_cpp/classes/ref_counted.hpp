#pragma once

#include <cstdint>

#include <godot_cpp/classes/object.hpp>

namespace godot {

class RefCounted : public Object {
	GDEXTENSION_CLASS(RefCounted, Object)

public:
	bool init_ref();
	bool reference();
	// True when the count reached zero: the caller then destroys the object.
	bool unreference();
	int32_t get_reference_count() const;
};

} // namespace godot
