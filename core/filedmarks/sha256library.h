#pragma once
// OpenSSL's libcrypto, loaded the first time a digest is worked out rather
// than with the program, whose start it would otherwise slow by a few
// milliseconds. The functions the content digests call, with OpenSSL's own
// types.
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
#define PELMORA_SHA256_POINTER(name) decltype(&::name) name = nullptr;
    PELMORA_SHA256_FUNCTIONS(PELMORA_SHA256_POINTER)
#undef PELMORA_SHA256_POINTER

    // The library with every function found, loaded on the first call (from
    // any thread); nullptr when it cannot be loaded.
    static const Sha256Library *get();
};
