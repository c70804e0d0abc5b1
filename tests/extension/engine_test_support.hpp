// Helpers shared by the engine-level tests: images, span arrays, blend
// arguments and a capture of what the process writes to standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include <standin_engine/engine.hpp>

namespace daubwell_test {

constexpr int32_t FORMAT_RGBA8 = 5;

// Bytes that differ from pixel to pixel and channel to channel, so that any
// rewrite shows.
inline std::vector<uint8_t> patterned_bytes(int64_t p_count) {
	std::vector<uint8_t> bytes(static_cast<size_t>(p_count));
	for (int64_t i = 0; i < p_count; ++i) {
		bytes[size_t(i)] = uint8_t((i * 37 + 11) % 251);
	}
	return bytes;
}

inline standin::ObjectRef rgba_image(standin::Engine &p_engine, int32_t p_width, int32_t p_height) {
	return p_engine.new_image(p_width, p_height, FORMAT_RGBA8, false, patterned_bytes(int64_t(p_width) * p_height * 4));
}

// One span record covering the whole of p_row at full strength (distance 0).
inline std::vector<double> full_row_span(int32_t p_row, int32_t p_width) {
	return { double(p_row), 0.0, double(p_width - 1), 0.0, 0.0, 0.0, p_width / 2.0 };
}

inline std::vector<standin::Value> blend_args(
		const standin::ObjectRef &p_image, std::vector<double> p_spans, int64_t p_seed = 42, bool p_erase = false) {
	return { p_image, std::move(p_spans), standin::ColorValue{ 1.0f, 0.0f, 0.0f, 1.0f }, 0.8, p_seed, p_erase };
}

inline bool answered_true(const standin::CallResult &p_result) {
	return p_result.error.error == GDEXTENSION_CALL_OK && std::holds_alternative<bool>(p_result.result) &&
			std::get<bool>(p_result.result);
}

inline bool answered_false(const standin::CallResult &p_result) {
	return p_result.error.error == GDEXTENSION_CALL_OK && std::holds_alternative<bool>(p_result.result) &&
			!std::get<bool>(p_result.result);
}

// Redirects file descriptor 1 to a temporary file while it lives.
class StdoutCapture {
public:
	StdoutCapture() {
		std::fflush(stdout);
		file = std::tmpfile();
		saved = dup(1);
		dup2(fileno(file), 1);
	}
	~StdoutCapture() {
		restore();
		if (file) {
			std::fclose(file);
		}
	}
	std::string finish() {
		restore();
		std::string text;
		std::rewind(file);
		for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
			text.push_back(char(c));
		}
		std::fclose(file);
		file = nullptr;
		return text;
	}

private:
	void restore() {
		if (saved >= 0) {
			std::fflush(stdout);
			dup2(saved, 1);
			close(saved);
			saved = -1;
		}
	}
	std::FILE *file = nullptr;
	int saved = -1;
};

} // namespace daubwell_test
