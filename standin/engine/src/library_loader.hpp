// The platform's own loader, as the engine uses it: dlopen on Linux and macOS,
// LoadLibrary on Windows.
#pragma once

#include <string>

namespace standin::internal {

// The library's handle, or null with r_error saying why.
void *open_library(const std::string &p_path, std::string &r_error);
void *find_library_symbol(void *p_handle, const std::string &p_name);
void close_library(void *p_handle);
// Whether the process still has the library at p_path mapped.
bool library_still_mapped(const std::string &p_path);

} // namespace standin::internal
