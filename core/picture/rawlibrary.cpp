/*
 * Resolves LibRaw's functions once, on the first call from any thread, into a static table; a
 * failed load keeps returning nullptr afterwards.
 */
#include "core/picture/rawlibrary.h"

const RawLibrary *RawLibrary::get()
{
    static const RawLibrary *const loaded = []() -> const RawLibrary * {
        static RawLibrary table;
#define PELMORA_RAW_ENTRY(name) PELMORA_LATER_FUNCTION_ENTRY(table, name)
        // The soname the reader was built against (libraw_r.so.20).
        const bool found = LaterLibrary::resolve("raw_r", LIBRAW_SHLIB_CURRENT - LIBRAW_SHLIB_AGE,
                                                 {PELMORA_RAW_FUNCTIONS(PELMORA_RAW_ENTRY)});
#undef PELMORA_RAW_ENTRY
        return found ? &table : nullptr;
    }();
    return loaded;
}
