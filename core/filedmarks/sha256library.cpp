#include "core/filedmarks/sha256library.h"

#include <openssl/opensslv.h>

#include <QLibrary>

const Sha256Library *Sha256Library::get()
{
    static const Sha256Library *const loaded = []() -> const Sha256Library * {
        // The soname the digests were built against (libcrypto.so.3); kept loaded.
        static QLibrary library(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR);
        if (!library.load())
            return nullptr;
        static Sha256Library functions;
        bool all = true;
#define PELMORA_SHA256_RESOLVE(name)                                                                                   \
    functions.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                                     \
    all = all && functions.name;
        PELMORA_SHA256_FUNCTIONS(PELMORA_SHA256_RESOLVE)
#undef PELMORA_SHA256_RESOLVE
        return all ? &functions : nullptr;
    }();
    return loaded;
}
