/*
 * Adds only a typed level between RefCounted and classes like Image.
 */
#pragma once

#include <godot_cpp/classes/ref_counted.hpp>

namespace godot {

class Resource : public RefCounted {
	GDEXTENSION_CLASS(Resource, RefCounted)
};

} // namespace godot
