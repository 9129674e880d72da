/*
 * brindle: the host's utility library, as far as the dBase filter needs it.
 *
 * The filter imports one function from it, UTGetGlobalOption, and asks it for
 * one option: 112, the size of the reader's buffer. In a real host the
 * library is the host's own utility library, which keeps the host's options
 * however it likes; the filter only needs it to export UTGetGlobalOption with
 * the signature and results below. This brindle is a stand-in for it, so that
 * the filter can be built, tested and used without the host: it keeps option
 * 112 alone and adds the two host-side calls UTSetGlobalOption and
 * UTRemoveGlobalOption, with which a program (dbfconv --buffer-kb, the tests)
 * sets the option. It is shipped beside the filter: libbrindle.so, found next
 * to libdbasefilter.so, or brindle.dll, found by the Windows loader.
 *
 * Option 112, OptionReaderBufferKb in dbasefilter.h:
 * - The value is a 32-bit count of KiB (units of 1024 bytes). The filter's
 *   buffer is that count shifted left by 10, in 32 bits, with no lower or
 *   upper bound: 1 gives 1024 bytes, 64 gives 65536.
 * - Not set (or UTGetGlobalOption failing in any way): 2048 bytes.
 * - It is process-wide, one value for every instance, and the filter reads it
 *   only when VwLocalUp creates a reader: a change reaches readers created
 *   afterwards, never one that exists.
 * - 0, or any multiple of 0x400000 (a byte size that is a multiple of 2^32),
 *   gives a 0-byte buffer: every read the filter makes asks the host file for
 *   0 bytes and finds the end of the data, so no record is ever read. The
 *   conversion still runs to an end: VwStreamOpen takes the header bytes it
 *   cannot read as 0xFF and returns 0, VwStreamSection defines no column, and
 *   VwStreamRead gives one record break (position 0xFFFFFF00) before the
 *   end-of-data break. Do not set it to 0.
 * - Any other count of 0x400000 or more wraps around: the buffer has
 *   (count x 1024) mod 2^32 bytes.
 * - The buffer is allocated with the reader: a size the heap refuses makes
 *   VwLocalUp give a null reader.
 *
 * Any thread may call these functions at any time; the stand-in keeps its
 * option in atomics. Usable from C and C++.
 */
#ifndef BRINDLE_BRINDLE_H
#define BRINDLE_BRINDLE_H

#include <stdint.h>

#if defined(BRINDLE_BUILDING) && !defined(_WIN32)
#define BRINDLE_API __attribute__((visibility("default")))
#else
#define BRINDLE_API /* exports come from brindle.def on Windows */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The option query, the one function the filter calls. result has room for
 * *size bytes. When option id is set and *size is at least 4, writes its
 * value, a 32-bit word in the machine's byte order (little-endian), at the
 * start of result and returns 0; *size is left as it was. Otherwise returns
 * a status other than 0 (the stand-in: 1) and leaves result untouched: for
 * an id that is not set or not known, a null result or size, or *size below
 * 4. The filter asks with id 112, a 16-byte result and *size 16, and takes
 * any status but 0 as "not set".
 */
BRINDLE_API int32_t UTGetGlobalOption(int32_t id, void *result, uint32_t *size);

/* The stand-in's host side: sets option id to value, for readers created
 * from now on. Returns 0, or -1 for an id other than 112. */
BRINDLE_API int32_t UTSetGlobalOption(int32_t id, uint32_t value);

/* The stand-in's host side: removes option id, so that queries report it
 * not set (and the filter uses 2048 bytes). Returns 0, also when it was not
 * set, or -1 for an id other than 112. */
BRINDLE_API int32_t UTRemoveGlobalOption(int32_t id);

#ifdef __cplusplus
}
#endif

#endif /* BRINDLE_BRINDLE_H */
