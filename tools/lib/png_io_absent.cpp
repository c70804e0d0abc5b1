// png_io.h in a build without libpng: every call fails and says why.
#include "daubwell_tools/png_io.h"

namespace daubwell_tools {

namespace {

bool no_png(std::string &r_error) {
	r_error = "this build has no PNG support (it was built without libpng); use raw RGBA";
	return false;
}

} // namespace

bool decode_png(const uint8_t *, size_t, RgbaImage &, std::string &r_error, int64_t) {
	return no_png(r_error);
}

bool read_png_file(const std::string &, RgbaImage &, std::string &r_error, int64_t) {
	return no_png(r_error);
}

bool encode_png(const RgbaImage &, std::vector<uint8_t> &, std::string &r_error) {
	return no_png(r_error);
}

bool write_png_file(const std::string &, const RgbaImage &, std::string &r_error) {
	return no_png(r_error);
}

} // namespace daubwell_tools
