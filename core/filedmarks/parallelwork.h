#pragma once
#include <QThreadPool>

#include <cstddef>
#include <functional>

// Runs work(i) for every i below count on up to `threads` threads: the
// calling thread and helpers from the pool, each taking the next i as it is
// free. Returns when every i was done, or as soon as each thread saw
// canceled() and stopped; the caller's job function calls it, so it is
// canceled with the job.
void runParallel(QThreadPool &pool, int threads, size_t count, const std::function<bool()> &canceled,
                 const std::function<void(size_t)> &work);
