#pragma once

// Doubles as GDScript tests read them exactly: the hex of their little-endian bytes
// ("...".hex_decode().to_float64_array()), "-" for none.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline std::string doubles_hex(const std::vector<double> &p_values) {
	if (p_values.empty()) {
		return "-";
	}
	std::string text;
	for (const double value : p_values) {
		unsigned char bytes[sizeof(double)];
		std::memcpy(bytes, &value, sizeof(double));
		for (const unsigned char byte : bytes) {
			char digits[3];
			std::snprintf(digits, sizeof(digits), "%02x", byte);
			text += digits;
		}
	}
	return text;
}
