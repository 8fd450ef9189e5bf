/*
 * Declares the table of libheif entry points that the HEIF reader calls through, resolved at run
 * time instead of called directly. One name list, PELMORA_HEIF_FUNCTIONS, is expanded twice: here
 * into the struct's members, and in heiflibrary.cpp into the entries that LaterLibrary::resolve
 * fills. Callers reach the table only through HeifLibrary::get() and must handle its nullptr.
 */
#pragma once
// libheif, loaded the first time a HEIF picture is read (see laterlibrary.h):
// with its codecs (libde265, x265, aom, dav1d) it is the largest library the
// program uses. The functions the HEIF reader calls, with libheif's own types.
#include "platform/laterlibrary.h"

#include <libheif/heif.h>

// X is applied to each libheif function name. A function the reader starts to call must be added
// here. The members and the resolve entries both come from this one list, so they cannot drift
// apart.
#define PELMORA_HEIF_FUNCTIONS(X)                                                                                     \
    X(heif_context_alloc)                                                                                              \
    X(heif_context_free)                                                                                               \
    X(heif_context_set_max_decoding_threads)                                                                           \
    X(heif_context_read_from_memory_without_copy)                                                                      \
    X(heif_context_get_primary_image_handle)                                                                           \
    X(heif_image_handle_get_width)                                                                                     \
    X(heif_image_handle_get_height)                                                                                    \
    X(heif_image_handle_get_ispe_width)                                                                                \
    X(heif_image_handle_get_ispe_height)                                                                               \
    X(heif_image_handle_has_alpha_channel)                                                                             \
    X(heif_image_handle_get_number_of_thumbnails)                                                                      \
    X(heif_image_handle_get_list_of_thumbnail_IDs)                                                                     \
    X(heif_image_handle_get_thumbnail)                                                                                 \
    X(heif_image_handle_release)                                                                                       \
    X(heif_decoding_options_alloc)                                                                                     \
    X(heif_decoding_options_free)                                                                                      \
    X(heif_decode_image)                                                                                               \
    X(heif_image_get_plane_readonly)                                                                                   \
    X(heif_image_get_width)                                                                                            \
    X(heif_image_get_height)                                                                                           \
    X(heif_image_get_bits_per_pixel_range)                                                                             \
    X(heif_image_release)

// Only one instance is filled: the static table inside get(). Callers hold it through a const
// pointer and call each libheif function as a member, as in heif().heif_context_alloc().
struct HeifLibrary
{
    // Expands to one member for each listed name. get() hands the table out only when resolve
    // reported success, so callers never use the members of a failed load.
    PELMORA_HEIF_FUNCTIONS(PELMORA_LATER_FUNCTION_POINTER)

    // The library with every function found, loaded on the first call (from
    // any thread); nullptr when it cannot be loaded.
    static const HeifLibrary *get();
};
