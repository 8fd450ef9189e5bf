#pragma once
// LibRaw (its reentrant build, libraw_r), loaded the first time a RAW picture
// is read (see laterlibrary.h). The functions of its C interface the RAW
// reader calls, with LibRaw's own types.
#include "platform/laterlibrary.h"

#include <libraw/libraw.h>

#define PELMORA_RAW_FUNCTIONS(X)                                                                                       \
    X(libraw_init)                                                                                                     \
    X(libraw_open_buffer)                                                                                              \
    X(libraw_open_file)                                                                                                \
    X(libraw_unpack)                                                                                                   \
    X(libraw_unpack_thumb)                                                                                             \
    X(libraw_dcraw_process)                                                                                            \
    X(libraw_dcraw_make_mem_image)                                                                                     \
    X(libraw_dcraw_clear_mem)                                                                                          \
    X(libraw_close)

struct RawLibrary
{
    PELMORA_RAW_FUNCTIONS(PELMORA_LATER_FUNCTION_POINTER)

    // The library with every function found, loaded on the first call (from
    // any thread); nullptr when it cannot be loaded.
    static const RawLibrary *get();
};
