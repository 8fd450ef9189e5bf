#pragma once
// OpenSSL's libcrypto, loaded the first time a digest is worked out (see
// laterlibrary.h). The functions the content digests call, with OpenSSL's
// own types.
#include "platform/laterlibrary.h"

#include <openssl/evp.h>

#define PELMORA_SHA256_FUNCTIONS(X)                                                                                    \
    X(EVP_sha256)                                                                                                      \
    X(EVP_Digest)                                                                                                      \
    X(EVP_MD_CTX_new)                                                                                                  \
    X(EVP_MD_CTX_free)                                                                                                 \
    X(EVP_DigestInit_ex)                                                                                               \
    X(EVP_DigestUpdate)                                                                                                \
    X(EVP_DigestFinal_ex)

struct Sha256Library
{
    PELMORA_SHA256_FUNCTIONS(PELMORA_LATER_FUNCTION_POINTER)

    // The library with every function found, loaded on the first call (from
    // any thread); nullptr when it cannot be loaded.
    static const Sha256Library *get();
};
