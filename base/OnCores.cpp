/*
 * Hands out indices from one shared atomic counter to the calling thread and to any helper
 * threads, each looping until the counter reaches count. The helpers use the function's locals by
 * reference, so they are all joined before the function returns or rethrows.
 */
#include "base/OnCores.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kThreadLimit = 8;

}  // namespace

void RunOnCores(size_t count, const std::function<void(size_t)>& work, size_t parallelFrom) {
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    const auto run = [&] {
        try {
            for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
                work(i);
        } catch (...) {
            const std::lock_guard lock(errorLock);
            if (!error) error = std::current_exception();
            // With next at count, every later fetch_add lands at or past count, so no thread
            // starts another piece.
            next = count;
        }
    };
    std::vector<std::thread> helpers;
    if (count >= parallelFrom) {
        // hardware_concurrency may answer 0, which the clamp turns into 1, meaning no helpers; 16
        // cores become 8 threads, the caller plus 7 helpers.
        const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kThreadLimit);
        for (unsigned t = 1; t < cores; ++t) {
            try {
                helpers.emplace_back(run);
            } catch (const std::system_error&) {
                break;  // no more threads: those running do the work
            }
        }
    }
    run();
    for (std::thread& t : helpers)
        t.join();
    if (error) std::rethrow_exception(error);
}
