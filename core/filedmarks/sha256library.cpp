#include "core/filedmarks/sha256library.h"

#include <openssl/opensslv.h>

// The lookup runs once, under the thread-safe initialization of a function-local static. A failure
// is kept as nullptr too, so loading is never tried again.
const Sha256Library *Sha256Library::get()
{
    static const Sha256Library *const loaded = []() -> const Sha256Library * {
        static Sha256Library table;
#define PELMORA_SHA256_ENTRY(name) PELMORA_LATER_FUNCTION_ENTRY(table, name)
        // The soname the digests were built against (libcrypto.so.3).
        const bool found = LaterLibrary::resolve("crypto", OPENSSL_VERSION_MAJOR, {PELMORA_SHA256_FUNCTIONS(PELMORA_SHA256_ENTRY)});
#undef PELMORA_SHA256_ENTRY
        return found ? &table : nullptr;
    }();
    return loaded;
}
