/*
 * Wraps the platform's dynamic loader in four functions with one behaviour on both branches, so a
 * caller opens a path, looks up symbols by handle, closes the handle and can then ask whether the
 * library stayed mapped.
 */
#include "library_loader.hpp"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace standin::internal {

#if defined(_WIN32)

void *open_library(const std::string &p_path, std::string &r_error) {
	HMODULE module = LoadLibraryA(p_path.c_str());
	if (!module) {
		// GetLastError must be read before another system call can replace it.
		r_error = p_path + ": LoadLibrary failed with error " + std::to_string(GetLastError());
	}
	return reinterpret_cast<void *>(module);
}

void *find_library_symbol(void *p_handle, const std::string &p_name) {
	return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(p_handle), p_name.c_str()));
}

void close_library(void *p_handle) {
	FreeLibrary(static_cast<HMODULE>(p_handle));
}

bool library_still_mapped(const std::string &p_path) {
	// Unlike LoadLibraryA, this lookup adds no reference, so nothing has to be freed.
	return GetModuleHandleA(p_path.c_str()) != nullptr;
}

#else

void *open_library(const std::string &p_path, std::string &r_error) {
	void *handle = dlopen(p_path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle) {
		r_error = dlerror();
	}
	return handle;
}

void *find_library_symbol(void *p_handle, const std::string &p_name) {
	return dlsym(p_handle, p_name.c_str());
}

void close_library(void *p_handle) {
	dlclose(p_handle);
}

bool library_still_mapped(const std::string &p_path) {
	// RTLD_NOLOAD loads nothing, but a hit does add a reference, which the dlclose below gives
	// back.
	void *handle = dlopen(p_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
	if (handle) {
		dlclose(handle);
	}
	return handle != nullptr;
}

#endif

} // namespace standin::internal
