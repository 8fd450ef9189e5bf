#pragma once
#include "platform/filestamp.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

// The SHA-256 of a file's whole content: two files with the same digest hold
// the same bytes. SHA-256 through OpenSSL's libcrypto, which uses the
// processor's SHA instructions where it has them: on such a machine it hashes
// at about 1 GB/s, several times Qt's own SHA-256 or BLAKE2b, so hashing
// keeps up with a disk. Without libcrypto, the toolkit's SHA-256 gives the
// same digests, more slowly.
using ContentDigest = std::array<unsigned char, 32>;

namespace ContentDigests {

ContentDigest ofBytes(const char *data, size_t length);

// The digest of the file as it stood with the given stamp; none when it
// cannot be read, changed while read, or reading was canceled.
std::optional<ContentDigest> ofFile(const QByteArray &path, const FileStamp &stamp, qint64 chunk,
                                    const std::function<bool()> &canceled);

} // namespace ContentDigests
