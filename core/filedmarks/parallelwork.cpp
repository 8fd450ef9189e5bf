#include "core/filedmarks/parallelwork.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <vector>

// Hands out indices from one shared atomic counter, so each i goes to exactly one thread. The
// calling thread works alongside its helpers until the counter passes count.
void runParallel(QThreadPool &pool, int threads, size_t count, const std::function<bool()> &canceled,
                 const std::function<void(size_t)> &work)
{
    std::atomic<size_t> next{0};
    auto loop = [&]() {
        for (;;) {
            if (canceled && canceled())
                return;
            const size_t i = next.fetch_add(1);
            if (i >= count)
                return;
            work(i);
        }
    };
    // One thread fewer than asked, and never more helpers than there are items beyond the first:
    // threads 4 with count 2 give 1 helper, and count 0 gives none.
    const size_t helpers = std::min(size_t(std::max(threads, 1) - 1), count > 0 ? count - 1 : 0);
    std::vector<QFuture<void>> running;
    running.reserve(helpers);
    for (size_t h = 0; h < helpers; ++h)
        running.push_back(QtConcurrent::run(&pool, loop));
    loop();
    // A helper that never started is run here (and finds nothing left).
    for (QFuture<void> &helper : running)
        helper.waitForFinished();
}
