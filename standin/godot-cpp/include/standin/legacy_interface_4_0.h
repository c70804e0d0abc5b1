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
	void *(*mem_alloc)(size_t size);
	void *(*mem_realloc)(void *block, size_t size);
	void (*mem_free)(void *block);
	void (*print_error)(const char *message, const char *function, const char *file, int32_t line, uint8_t tell_editor);
} StandinLegacyInterface40;

#ifdef __cplusplus
}
#endif

#endif
