// libFuzzer target: HEIF pictures through libheif.
#include "fuzzchecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No copy is made, so the sanitizer sees any read past the fuzzer's buffer.
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString failure = FuzzChecks::heif(input);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "check failed: %s\n", failure.toUtf8().constData());
        // Aborting makes libFuzzer save this input as a crash.
        std::abort();
    }
    return 0;
}
