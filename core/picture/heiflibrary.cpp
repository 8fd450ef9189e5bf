/*
 * Resolves libheif's listed functions once into a static table, and gives that table or nullptr.
 */
#include "core/picture/heiflibrary.h"

const HeifLibrary *HeifLibrary::get()
{
    // A function-local static is initialized once and thread-safely, so a failed load stays
    // nullptr and is never retried.
    static const HeifLibrary *const loaded = []() -> const HeifLibrary * {
        static HeifLibrary table;
#define PELMORA_HEIF_ENTRY(name) PELMORA_LATER_FUNCTION_ENTRY(table, name)
        // The soname the reader was built against (libheif.so.1).
        const bool found = LaterLibrary::resolve("heif", LIBHEIF_NUMERIC_VERSION >> 24, {PELMORA_HEIF_FUNCTIONS(PELMORA_HEIF_ENTRY)});
#undef PELMORA_HEIF_ENTRY
        return found ? &table : nullptr;
    }();
    return loaded;
}
