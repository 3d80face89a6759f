#pragma once
// Independent pieces of work shared among the processor's cores.
#include <cstddef>
#include <functional>

// Runs work(i) for every i below count, on the calling thread and, when count is at least
// parallelFrom, on helper threads besides (one per further core, at most 8 in all). Each i is
// taken once; the order among threads is free. The first exception a piece throws stops the
// pieces not yet started and is thrown again here once every thread has stopped.
void RunOnCores(size_t count, const std::function<void(size_t)>& work, size_t parallelFrom = 64);
