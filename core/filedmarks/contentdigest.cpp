/*
 * Computes SHA-256 through libcrypto when Sha256Library::get() finds it, else through
 * QCryptographicHash, giving the same 32 bytes either way. ofFile() streams the file in chunks
 * through FileStamps::readWhole. It gives a digest only when the whole file was read as stamped
 * and, on the libcrypto path, every step returned success.
 */
#include "core/filedmarks/contentdigest.h"
#include "core/filedmarks/sha256library.h"

#include <QCryptographicHash>

#include <cstring>
#include <memory>

namespace {

// The digest through the toolkit's own SHA-256: the same digest, several
// times slower; for a machine without libcrypto.
struct ToolkitHash
{
    QCryptographicHash hash{QCryptographicHash::Sha256};
    ContentDigest result() const
    {
        ContentDigest digest{};
        const QByteArrayView bytes = hash.resultView();
        // SHA-256's result is 32 bytes, so copying digest.size() bytes fills the array exactly.
        std::memcpy(digest.data(), bytes.data(), digest.size());
        return digest;
    }
};

} // namespace

namespace ContentDigests {

ContentDigest ofBytes(const char *data, size_t length)
{
    ContentDigest digest{};
    if (const Sha256Library *crypto = Sha256Library::get()) {
        unsigned int size = 0;
        // One call digests the whole buffer, with no context to keep.
        crypto->EVP_Digest(data, length, digest.data(), &size, crypto->EVP_sha256(), nullptr);
        return digest;
    }
    ToolkitHash toolkit;
    toolkit.hash.addData(QByteArrayView(data, qsizetype(length)));
    return toolkit.result();
}

std::optional<ContentDigest> ofFile(const QByteArray &path, const FileStamp &stamp, qint64 chunk,
                                    const std::function<bool()> &canceled)
{
    const Sha256Library *crypto = Sha256Library::get();
    if (!crypto) {
        ToolkitHash toolkit;
        if (FileStamps::readWhole(path, stamp, chunk, canceled, [&](const char *data, size_t length) {
                toolkit.hash.addData(QByteArrayView(data, qsizetype(length)));
            }) != FileStamps::Read::Whole)
            return std::nullopt;
        return toolkit.result();
    }
    // The context is freed through the library's own function on every return.
    auto free = [crypto](EVP_MD_CTX *context) { crypto->EVP_MD_CTX_free(context); };
    std::unique_ptr<EVP_MD_CTX, decltype(free)> context(crypto->EVP_MD_CTX_new(), free);
    if (!context || crypto->EVP_DigestInit_ex(context.get(), crypto->EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    bool hashed = true;
    const FileStamps::Read read = FileStamps::readWhole(path, stamp, chunk, canceled,
                                                        [&](const char *data, size_t length) {
        // After a failed update, hashed stays false and later updates are skipped; reading goes
        // on, but the outcome is none.
        hashed = hashed && crypto->EVP_DigestUpdate(context.get(), data, length) == 1;
    });
    ContentDigest digest{};
    unsigned int size = 0;
    // The final length must be 32 as well, or no digest is given.
    if (read != FileStamps::Read::Whole || !hashed
        || crypto->EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

} // namespace ContentDigests
