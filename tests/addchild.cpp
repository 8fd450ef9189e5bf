// A child for the kill test: runs one Add of the picture stock, with no
// window, and can kill itself with SIGKILL once a given number of bytes has
// been written or at a given step of naming a batch, as a power button, a
// logout or the out-of-memory killer would end the program.
//
//   pelmora_addchild <base> <source> <theme> <last serial> <path> <kill after bytes> <rate> <copy>
//                    <kill at step> <batch files> <kernel request> name...
//
// path: best, unnamed, hidden or inplace; kill after bytes: counted over the
// whole Add, -1 for never; rate: the source's bytes per second, 0 for no
// limit; copy: kernel or readwrite; kill at step: "-" for never, else
// flushing, flush (from another thread as the flush begins, so that it lands
// during the flush), flushed, named or folder, then ":" and which time (the
// second naming: named:2); batch files: the copies in a batch; kernel
// request: the bytes of one in-kernel copy request, 0 for the program's own.
// Writes "ready" on standard output once the Add begins, and the number of
// files copied at its end. Before it kills itself it writes
// "kill <copies begun> <bytes of the current file written> <its size>".
//
// A step of a batch finished in the background comes on another thread
// while the Add goes on writing: that thread stops there, and the Add's own
// thread kills the process at its next copy or piece of data (or, when it is
// waiting for that batch, the stopped thread does after a while), so that
// the copies begun are the ones the kill finds.
#include "core/picturestock.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> begun{0};
std::atomic<std::int64_t> current{0}, currentSize{0};
// A kill asked for by a step on the background thread.
std::atomic<bool> killWanted{false};
std::mutex killing;

[[noreturn]] void killSelf()
{
    killing.lock(); // for good: one kill, whichever thread comes first
    std::printf("kill %d %lld %lld\n", begun.load(), static_cast<long long>(current.load()),
                static_cast<long long>(currentSize.load()));
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 13) {
        std::fprintf(stderr,
                     "usage: %s base source theme last-serial path kill-after rate copy kill-step batch-files "
                     "kernel-request name...\n",
                     argv[0]);
        return 2;
    }
    PictureStock stock;
    stock.setBaseFolder(argv[1]);
    stock.setSourceFolder(argv[2]);
    const QByteArray theme = argv[3];
    const std::int64_t lastSerial = std::atoll(argv[4]);
    const QByteArray path = argv[5];
    const std::int64_t killAfter = std::atoll(argv[6]);
    const QByteArray killStep = argv[9];
    const QByteArray stepName = killStep.split(':').value(0);
    const int stepTime = killStep.split(':').value(1).toInt();

    FileCopy::CopyOptions options;
    using Path = FileCopy::CopyOptions::Path;
    options.path = path == "unnamed" ? Path::Unnamed
        : path == "hidden"           ? Path::HiddenTemporary
        : path == "inplace"          ? Path::InPlace
                                     : Path::Best;
    options.sourceRate = std::atoll(argv[7]);
    options.kernelCopy = std::strcmp(argv[8], "kernel") == 0;
    options.batchFiles = std::atoi(argv[10]);
    options.kernelRequest = std::atoll(argv[11]);
    // The bytes of the files before the one being copied, and of that one.
    std::int64_t before = 0;
    options.beforeCopy = [&](const QByteArray &source, const QByteArray &) {
        if (killWanted)
            killSelf();
        ++begun;
        before += current;
        current = 0;
        struct stat st;
        currentSize = ::stat(source.constData(), &st) == 0 ? st.st_size : -1;
    };
    options.afterChunk = [&](std::int64_t written) {
        if (killWanted)
            killSelf();
        current = written;
        if (killAfter >= 0 && before + current >= killAfter)
            killSelf();
    };
    using Step = FileCopy::CopyOptions::Step;
    std::atomic<int> seen{0};
    const std::thread::id addThread = std::this_thread::get_id();
    options.onStep = [&](Step step, const QByteArray &) {
        const char *name = step == Step::Flushing ? "flushing"
            : step == Step::Flushed               ? "flushed"
            : step == Step::Named                 ? "named"
                                                  : "folder";
        const bool flushStarts = step == Step::Flushing && stepName == "flush";
        if ((stepName == name || flushStarts) && ++seen == stepTime) {
            if (flushStarts) {
                std::thread(killSelf).detach();
            } else if (std::this_thread::get_id() == addThread) {
                killSelf();
            } else {
                killWanted = true;
                std::this_thread::sleep_for(std::chrono::seconds(2));
                killSelf();
            }
        }
    };
    stock.setCopyOptions(options);

    std::vector<QByteArray> names;
    for (int i = 12; i < argc; ++i)
        names.emplace_back(argv[i]);
    std::printf("ready\n");
    std::fflush(stdout);
    const PictureStock::AddResult result = stock.add(theme, lastSerial, names);
    std::printf("%d\n", result.copiedCount());
    return 0;
}
