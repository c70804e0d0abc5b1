#include "daubwell_tools/png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>

namespace daubwell_tools {

namespace {

constexpr size_t PNG_SIGNATURE_BYTES = 8;
// Deflate's largest expansion: a 258-byte match in two bits.
constexpr double MAX_INFLATE_RATIO = 1032.0;

// What libpng's callbacks and the guarded steps share. The steps between setjmp and a possible longjmp keep their
// state here, not in locals of the jumping frame, and create no object with a destructor, so a jump back leaves
// nothing half-built.
struct PngSession {
	// Both stay null until libpng creates them; its destroy functions accept null here, so one
	// clean-up call fits each outcome.
	png_structp png = nullptr;
	png_infop info = nullptr;
	// A fixed array, so that the error callback can fill it without allocating just before it
	// jumps.
	char message[256] = "";

	// The bytes come from memory, or from an open file (input null).
	const uint8_t *input = nullptr;
	size_t input_size = 0; // the whole input's; SIZE_MAX: not known
	size_t input_offset = 0;
	std::FILE *file = nullptr;
	std::vector<uint8_t> *output = nullptr;
	int64_t max_pixels = MAX_PNG_PIXELS;

	// The target when decoding, the source when encoding.
	RgbaImage *image = nullptr;
	std::vector<png_bytep> *rows = nullptr;
};

// libpng does not allow its error callback to return. The text is copied first, cut to 255
// characters, and the jump then lands at the setjmp of the guarded function that is running.
void fail_with_message(png_structp p_png, png_const_charp p_message) {
	PngSession *session = static_cast<PngSession *>(png_get_error_ptr(p_png));
	std::snprintf(session->message, sizeof(session->message), "%s", p_message);
	png_longjmp(p_png, 1);
}

// Warnings concern ancillary data that is skipped anyway; a library prints nothing of its own.
void ignore_warning(png_structp, png_const_charp) {}

void read_from_input(png_structp p_png, png_bytep r_bytes, size_t p_length) {
	PngSession *session = static_cast<PngSession *>(png_get_io_ptr(p_png));
	if (session->file != nullptr) {
		if (std::fread(r_bytes, 1, p_length, session->file) != p_length) {
			png_error(p_png,
					std::ferror(session->file) ? "the file cannot be read" : "the data ends early (truncated file)");
		}
		return;
	}
	if (p_length > session->input_size - session->input_offset) {
		png_error(p_png, "the data ends early (truncated file)");
	}
	std::memcpy(r_bytes, session->input + session->input_offset, p_length);
	session->input_offset += p_length;
}

void write_to_memory(png_structp p_png, png_bytep p_bytes, size_t p_length) {
	PngSession *session = static_cast<PngSession *>(png_get_io_ptr(p_png));
	bool stored = true;
	// A C++ exception must not travel through libpng's C frames, so it is turned into a libpng
	// error.
	try {
		session->output->insert(session->output->end(), p_bytes, p_bytes + p_length);
	} catch (const std::bad_alloc &) {
		stored = false;
	}
	// Outside the handler: the jump must not leave a caught exception behind.
	if (!stored) {
		png_error(p_png, "out of memory");
	}
}

// Given a null flush function, libpng would fall back on its own, which treats the io pointer as a
// FILE.
void flush_nothing(png_structp) {}

// Needs pixels at its final size, since a later resize could move the buffer. For a width of 3 the
// rows start at bytes 0, 12 and 24.
void point_rows_at_pixels(PngSession *p_session) {
	RgbaImage &image = *p_session->image;
	p_session->rows->resize(image.height);
	for (int32_t y = 0; y < image.height; y++) {
		(*p_session->rows)[y] = image.pixels.data() + (size_t)y * (size_t)image.width * 4;
	}
}

bool decode_guarded(PngSession *p_session) {
	png_structp png = p_session->png;
	png_infop info = p_session->info;
	if (setjmp(png_jmpbuf(png))) {
		return false;
	}
	png_set_read_fn(png, p_session, read_from_input);
	png_set_sig_bytes(png, PNG_SIGNATURE_BYTES);
	png_read_info(png, info);
	const png_uint_32 width = png_get_image_width(png, info);
	const png_uint_32 height = png_get_image_height(png, info);
	if ((int64_t)width * (int64_t)height > p_session->max_pixels) {
		std::snprintf(p_session->message, sizeof(p_session->message), "%s: %lu x %lu, more than %lld",
				PNG_TOO_MANY_PIXELS, (unsigned long)width, (unsigned long)height, (long long)p_session->max_pixels);
		png_longjmp(png, 1);
	}
	// The stored rows, whatever the interlacing, are at least this many bytes, and deflate makes at most
	// MAX_INFLATE_RATIO bytes of each byte of the file: a header that claims more pixels than its file can hold is
	// refused before they are allocated.
	const double stored_bytes = (double)png_get_rowbytes(png, info) * (double)height;
	if (p_session->input_size != SIZE_MAX && stored_bytes > MAX_INFLATE_RATIO * (double)p_session->input_size) {
		std::snprintf(p_session->message, sizeof(p_session->message),
				"the file's %zu bytes cannot hold the %lu x %lu pixels its header claims (truncated file)",
				p_session->input_size, (unsigned long)width, (unsigned long)height);
		png_longjmp(png, 1);
	}
	const png_byte color_type = png_get_color_type(png, info);
	// Palette to RGB, grey below 8 bits scaled up to 8, tRNS to an alpha channel.
	png_set_expand(png);
	png_set_scale_16(png);
	if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
		png_set_gray_to_rgb(png);
	}
	// Only takes effect when no alpha channel came from the file or its tRNS chunk.
	png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
	png_set_interlace_handling(png);
	png_read_update_info(png, info);
	if (png_get_rowbytes(png, info) != (size_t)width * 4) {
		png_error(png, "unexpected row layout after conversion to RGBA");
	}

	RgbaImage &image = *p_session->image;
	image.width = (int32_t)width;
	image.height = (int32_t)height;
	image.pixels.resize((size_t)width * (size_t)height * 4);
	point_rows_at_pixels(p_session);
	png_read_image(png, p_session->rows->data());
	// Checks the rest of the file, so that a truncated one is refused.
	png_read_end(png, nullptr);
	return true;
}

bool encode_guarded(PngSession *p_session) {
	png_structp png = p_session->png;
	png_infop info = p_session->info;
	if (setjmp(png_jmpbuf(png))) {
		return false;
	}
	png_set_write_fn(png, p_session, write_to_memory, flush_nothing);
	png_set_IHDR(png, info, (png_uint_32)p_session->image->width, (png_uint_32)p_session->image->height, 8,
			PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
	png_write_info(png, info);
	point_rows_at_pixels(p_session);
	png_write_image(png, p_session->rows->data());
	png_write_end(png, nullptr);
	return true;
}

// Reads an image whose signature the caller has checked from p_session's input.
bool decode_session(PngSession &r_session, RgbaImage &r_image, std::string &r_error) {
	RgbaImage image;
	std::vector<png_bytep> rows;
	r_session.image = &image;
	r_session.rows = &rows;
	r_session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r_session, fail_with_message, ignore_warning);
	if (r_session.png != nullptr) {
		r_session.info = png_create_info_struct(r_session.png);
	}
	bool decoded = false;
	if (r_session.info == nullptr) {
		std::snprintf(r_session.message, sizeof(r_session.message), "libpng could not start");
	} else {
		try {
			decoded = decode_guarded(&r_session);
		} catch (const std::bad_alloc &) {
			std::snprintf(r_session.message, sizeof(r_session.message), "out of memory");
		}
	}
	png_destroy_read_struct(&r_session.png, &r_session.info, nullptr);
	if (!decoded) {
		r_error = std::string("PNG: ") + r_session.message;
		return false;
	}
	r_image = std::move(image);
	return true;
}

bool is_png_signature(const uint8_t *p_bytes, size_t p_size) {
	return p_size >= PNG_SIGNATURE_BYTES && png_sig_cmp(p_bytes, 0, PNG_SIGNATURE_BYTES) == 0;
}

const char NOT_A_PNG[] = "PNG: not a PNG file (no PNG signature)";

} // namespace

bool decode_png(const uint8_t *p_data, size_t p_size, RgbaImage &r_image, std::string &r_error, int64_t p_max_pixels) {
	if (!is_png_signature(p_data, p_size)) {
		r_error = NOT_A_PNG;
		return false;
	}
	PngSession session;
	session.input = p_data + PNG_SIGNATURE_BYTES;
	session.input_size = p_size - PNG_SIGNATURE_BYTES;
	session.max_pixels = p_max_pixels;
	return decode_session(session, r_image, r_error);
}

bool encode_png(const RgbaImage &p_image, std::vector<uint8_t> &r_png, std::string &r_error) {
	if (p_image.width < 1 || p_image.height < 1 ||
			p_image.pixels.size() != (size_t)p_image.width * (size_t)p_image.height * 4) {
		r_error = "PNG: the image needs a width and height of at least 1 and width × height × 4 bytes";
		return false;
	}
	if (p_image.width > MAX_PNG_SIDE || p_image.height > MAX_PNG_SIDE) {
		r_error = "PNG: the image is " + std::to_string(p_image.width) + " x " + std::to_string(p_image.height) +
				", more than " + std::to_string(MAX_PNG_SIDE) + " pixels a side";
		return false;
	}
	PngSession session;
	std::vector<uint8_t> png_bytes;
	std::vector<png_bytep> rows;
	// libpng wants writable row pointers but only reads through them.
	session.image = const_cast<RgbaImage *>(&p_image);
	session.rows = &rows;
	session.output = &png_bytes;
	session.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, fail_with_message, ignore_warning);
	if (session.png != nullptr) {
		session.info = png_create_info_struct(session.png);
	}
	bool encoded = false;
	if (session.info == nullptr) {
		std::snprintf(session.message, sizeof(session.message), "libpng could not start");
	} else {
		try {
			encoded = encode_guarded(&session);
		} catch (const std::bad_alloc &) {
			std::snprintf(session.message, sizeof(session.message), "out of memory");
		}
	}
	png_destroy_write_struct(&session.png, &session.info);
	if (!encoded) {
		r_error = std::string("PNG: ") + session.message;
		return false;
	}
	r_png = std::move(png_bytes);
	return true;
}

bool read_png_file(const std::string &p_path, RgbaImage &r_image, std::string &r_error, int64_t p_max_pixels) {
	std::FILE *file = std::fopen(p_path.c_str(), "rb");
	if (file == nullptr) {
		r_error = "cannot open '" + p_path + "': " + std::strerror(errno);
		return false;
	}
	// Read as libpng asks, never whole: a file without end (a device, a pipe) costs no more than its picture.
	PngSession session;
	session.file = file;
	session.max_pixels = p_max_pixels;
	struct stat status;
	session.input_size =
			fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) ? size_t(status.st_size) : SIZE_MAX;
	uint8_t signature[PNG_SIGNATURE_BYTES];
	const size_t signature_size = std::fread(signature, 1, sizeof(signature), file);
	bool decoded = false;
	if (std::ferror(file) != 0) {
		r_error = "cannot read '" + p_path + "'";
	} else if (!is_png_signature(signature, signature_size)) {
		r_error = "'" + p_path + "': " + NOT_A_PNG;
	} else {
		decoded = decode_session(session, r_image, r_error);
		if (!decoded) {
			r_error = "'" + p_path + "': " + r_error;
		}
	}
	std::fclose(file);
	return decoded;
}

bool write_png_file(const std::string &p_path, const RgbaImage &p_image, std::string &r_error) {
	std::vector<uint8_t> bytes;
	// Encoding comes before fopen, whose "wb" empties an existing file, so a refused image leaves
	// that file as it was.
	if (!encode_png(p_image, bytes, r_error)) {
		return false;
	}
	std::FILE *file = std::fopen(p_path.c_str(), "wb");
	if (file == nullptr) {
		r_error = "cannot create '" + p_path + "': " + std::strerror(errno);
		return false;
	}
	const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// Closing writes out buffered bytes, so a full disk may only show here. It runs even after a
	// short write.
	const bool closed = std::fclose(file) == 0;
	if (!written || !closed) {
		r_error = "cannot write '" + p_path + "'";
		return false;
	}
	return true;
}

} // namespace daubwell_tools
