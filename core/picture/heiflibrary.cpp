#include "core/picture/heiflibrary.h"

#include <QLibrary>

const HeifLibrary *HeifLibrary::get()
{
    static const HeifLibrary *const loaded = []() -> const HeifLibrary * {
        // The soname the reader was built against (libheif.so.1); kept loaded.
        static QLibrary library(QStringLiteral("heif"), LIBHEIF_NUMERIC_VERSION >> 24);
        if (!library.load())
            return nullptr;
        static HeifLibrary functions;
        bool all = true;
#define PELMORA_HEIF_RESOLVE(name)                                                                                     \
    functions.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                                     \
    all = all && functions.name;
        PELMORA_HEIF_FUNCTIONS(PELMORA_HEIF_RESOLVE)
#undef PELMORA_HEIF_RESOLVE
        return all ? &functions : nullptr;
    }();
    return loaded;
}
