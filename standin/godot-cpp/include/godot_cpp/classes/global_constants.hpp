#pragma once

namespace godot {

// The engine's error codes, by its numbering; those the library meets.
enum Error {
	OK = 0,
	FAILED = 1,
	ERR_OUT_OF_MEMORY = 6,
	ERR_INVALID_PARAMETER = 31,
};

} // namespace godot
