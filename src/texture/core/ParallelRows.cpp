/*
 * Runs a row function on several threads that claim rows from one shared atomic counter. Meanwhile
 * the calling thread sleeps on a condition variable and reports each newly finished row count. A
 * mutex guards the finished and running counters and the first captured exception, while an atomic
 * flag stops both the helpers and the reporting. Every path, whether finished, stopped or
 * throwing, joins all started threads before it returns or rethrows.
 */
#include "texture/core/ParallelRows.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace texture {

bool RunRowsOnHelpers(int rows, int helpers, const std::function<bool(int row, int helper)>& row_body,
                      const std::function<void(int finished)>& row_finished)
{
    std::atomic<int> next_row{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
    int running = 0;
    std::exception_ptr error;

    auto helper = [&](int index) {
        try {
            while (!stop.load()) {
                const int row = next_row.fetch_add(1);
                if (row >= rows) break;
                if (!row_body(row, index)) {
                    stop = true;
                    break;
                }
                std::lock_guard lock(mutex);
                ++finished;
                changed.notify_all();
            }
        } catch (...) {
            stop = true;
            std::lock_guard lock(mutex);
            if (!error) error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(helpers));
    try {
        for (int h = 0; h < helpers; ++h) {
            {
                std::lock_guard lock(mutex);
                // running is raised before the thread exists, so each helper's final decrement has
                // a matching increment. A failed spawn takes its increment back.
                ++running;
            }
            try {
                threads.emplace_back(helper, h);
            } catch (...) {
                std::lock_guard lock(mutex);
                --running;
                throw;
            }
        }
    } catch (...) {
        stop = true;
        for (std::thread& t : threads) t.join();
        throw;
    }

    int reported = 0;
    try {
    for (;;) {
        int done_rows = 0;
        bool all_ended = false;
        {
            std::unique_lock lock(mutex);
            // Wakes on newly finished rows or when every helper has ended. After a stop nothing
            // more is reported, but the loop keeps waiting until running reaches 0.
            changed.wait(lock, [&] { return finished > reported || running == 0; });
            done_rows = finished;
            all_ended = running == 0;
        }
        // The report runs without the lock: it may wait for the GUI thread
        // while the helpers go on.
        while (reported < done_rows && !stop.load()) row_finished(++reported);
        if (all_ended) break;
    }
    } catch (...) {
        stop = true;
        for (std::thread& t : threads) t.join();
        throw;
    }
    for (std::thread& t : threads) t.join();
    if (error) std::rethrow_exception(error);
    return !stop.load();
}

} // namespace texture
