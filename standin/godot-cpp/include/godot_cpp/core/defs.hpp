/*
 * Marks symbols that the shared library exports, on Windows and elsewhere.
 */
#pragma once

#if defined(_WIN32)
#define GDE_EXPORT __declspec(dllexport)
#else
#define GDE_EXPORT __attribute__((visibility("default")))
#endif
