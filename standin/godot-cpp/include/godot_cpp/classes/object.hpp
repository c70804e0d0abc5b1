/*
 * Gives every wrapper below it the engine's instance id and the post-initialize notification
 * number.
 */
#pragma once

#include <cstdint>

#include <godot_cpp/classes/wrapped.hpp>

namespace godot {

class Object : public Wrapped {
	GDEXTENSION_CLASS(Object, Wrapped)

public:
	enum {
		NOTIFICATION_POSTINITIALIZE = 0,
	};

	uint64_t get_instance_id() const;
};

} // namespace godot
