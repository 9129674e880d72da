/*
 * brindle: the host's utility library, as far as the filter needs it.
 *
 * The filter asks UTGetGlobalOption for option 112 (its reader's buffer size,
 * in units of 1024 bytes) every time it creates a reader. Hosts and tests set
 * or remove the option with the two host-side calls below. Only option 112 is
 * known; every other id is reported as unavailable.
 */
#ifndef BRINDLE_BRINDLE_H
#define BRINDLE_BRINDLE_H

#include <stdint.h>

#if defined(BRINDLE_BUILDING) && !defined(_WIN32)
#define BRINDLE_API __attribute__((visibility("default")))
#else
#define BRINDLE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Writes the option's value (a 32-bit word) at the start of result, which has
 * room for *size bytes (at least 4). Returns 0 when the option is set, else
 * a nonzero status with result untouched.
 */
BRINDLE_API int32_t UTGetGlobalOption(int32_t id, void *result, uint32_t *size);

/* Host side: set option id to value; returns 0, or -1 for an unknown id. */
BRINDLE_API int32_t UTSetGlobalOption(int32_t id, uint32_t value);
/* Host side: remove the option, so that queries report it unavailable. */
BRINDLE_API int32_t UTRemoveGlobalOption(int32_t id);

#ifdef __cplusplus
}
#endif

#endif
