/*
 * The head of the interface table that a 4.0 engine hands to an extension's
 * entry in place of a lookup function. The stand-in binding layer recognises
 * it by its version fields and the stand-in engine can play such an engine.
 * Only the fields up to the error printer are modelled.
 */
#ifndef STANDIN_LEGACY_INTERFACE_4_0_H
#define STANDIN_LEGACY_INTERFACE_4_0_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
	uint32_t version_major;
	uint32_t version_minor;
	uint32_t version_patch;
	const char *version_string;
	void *(*mem_alloc)(size_t p_bytes);
	void *(*mem_realloc)(void *p_ptr, size_t p_bytes);
	void (*mem_free)(void *p_ptr);
	void (*print_error)(const char *p_description, const char *p_function, const char *p_file, int32_t p_line,
			uint8_t p_editor_notify);
} StandinLegacyInterface40;

#ifdef __cplusplus
}
#endif

#endif
