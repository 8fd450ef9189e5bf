#include "core/filedmarks/contentdigest.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

} // namespace

namespace ContentDigests {

ContentDigest ofBytes(const char *data, size_t length)
{
    ContentDigest digest{};
    unsigned int size = 0;
    EVP_Digest(data, length, digest.data(), &size, EVP_sha256(), nullptr);
    return digest;
}

std::optional<ContentDigest> ofFile(const QByteArray &path, const FileStamp &stamp, qint64 chunk,
                                    const std::function<bool()> &canceled)
{
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    bool hashed = true;
    const FileStamps::Read read = FileStamps::readWhole(path, stamp, chunk, canceled,
                                                        [&](const char *data, size_t length) {
        hashed = hashed && EVP_DigestUpdate(context.get(), data, length) == 1;
    });
    ContentDigest digest{};
    unsigned int size = 0;
    if (read != FileStamps::Read::Whole || !hashed
        || EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

} // namespace ContentDigests
