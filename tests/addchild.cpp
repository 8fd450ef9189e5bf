// A child for the kill test: runs one Add of the picture stock, with no
// window, and can kill itself with SIGKILL once a given number of bytes has
// been written, as a power button, a logout or the out-of-memory killer would
// end the program mid-copy.
//
//   pelmora_addchild <base> <source> <theme> <last serial> <path> <kill after bytes> <rate> <copy> name...
//
// path: best, unnamed, hidden or inplace; kill after bytes: counted over the
// whole Add, -1 for never; rate: the source's bytes per second, 0 for no
// limit; copy: kernel or readwrite. Writes "ready" on standard output once the
// Add begins, and the number of files copied at its end.
#include "core/picturestock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 10) {
        std::fprintf(stderr, "usage: %s base source theme last-serial path kill-after rate copy name...\n", argv[0]);
        return 2;
    }
    PictureStock stock;
    stock.setBaseFolder(argv[1]);
    stock.setSourceFolder(argv[2]);
    const QByteArray theme = argv[3];
    const std::int64_t lastSerial = std::atoll(argv[4]);
    const QByteArray path = argv[5];
    const std::int64_t killAfter = std::atoll(argv[6]);

    FileCopy::CopyOptions options;
    using Path = FileCopy::CopyOptions::Path;
    options.path = path == "unnamed" ? Path::Unnamed
        : path == "hidden"           ? Path::HiddenTemporary
        : path == "inplace"          ? Path::InPlace
                                     : Path::Best;
    options.sourceRate = std::atoll(argv[7]);
    options.kernelCopy = std::strcmp(argv[8], "kernel") == 0;
    // The bytes of the files before the one being copied, and of that one.
    std::int64_t before = 0, current = 0;
    options.beforeCopy = [&](const QByteArray &, const QByteArray &) {
        before += current;
        current = 0;
    };
    options.afterChunk = [&](std::int64_t written) {
        current = written;
        if (killAfter >= 0 && before + current >= killAfter)
            ::kill(::getpid(), SIGKILL);
    };
    stock.setCopyOptions(options);

    std::vector<QByteArray> names;
    for (int i = 9; i < argc; ++i)
        names.emplace_back(argv[i]);
    std::printf("ready\n");
    std::fflush(stdout);
    const PictureStock::AddResult result = stock.add(theme, lastSerial, names);
    std::printf("%d\n", result.copiedCount());
    return 0;
}
