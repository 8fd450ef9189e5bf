#pragma once
// A shared library loaded when the program first needs it rather than when it
// starts: a library with large codecs behind it costs every start several
// milliseconds otherwise, before the first window can show.
#include <QByteArray>
#include <QFunctionPointer>

#include <initializer_list>
#include <utility>

namespace LaterLibrary {

// Loads the library of that name and soname version ("heif", 1: libheif.so.1,
// that very file), kept loaded to the end, and sets each function pointer to
// the function of that name. False, with no pointer set, when the library
// cannot be loaded or lacks one of them.
bool resolve(const char *name, int version, std::initializer_list<std::pair<const char *, QFunctionPointer *>> functions);

} // namespace LaterLibrary

// The entry of one function of a library's function table for resolve():
// the table's member has the function's own name and type.
#define PELMORA_LATER_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define PELMORA_LATER_FUNCTION_ENTRY(table, name) {#name, reinterpret_cast<QFunctionPointer *>(&(table).name)},
