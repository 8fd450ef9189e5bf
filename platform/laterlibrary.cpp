#include "platform/laterlibrary.h"

#include <dlfcn.h>

#include <vector>

namespace LaterLibrary {

bool resolve(const char *name, int version, std::initializer_list<std::pair<const char *, QFunctionPointer *>> functions)
{
    // That very soname: never the unversioned development link, which may
    // lead to another version whose functions differ.
    const QByteArray soname = "lib" + QByteArray(name) + ".so." + QByteArray::number(version);
    // Never closed: the functions stay valid to the end.
    void *library = ::dlopen(soname.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    std::vector<QFunctionPointer> found;
    for (const auto &function : functions) {
        found.push_back(reinterpret_cast<QFunctionPointer>(::dlsym(library, function.first)));
        if (!found.back())
            return false;
    }
    size_t i = 0;
    for (const auto &function : functions)
        *function.second = found[i++];
    return true;
}

} // namespace LaterLibrary
