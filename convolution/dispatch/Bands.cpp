#include "convolution/dispatch/Bands.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#if defined(ORVANE_TSAN_ANNOTATIONS)
#include <sanitizer/tsan_interface.h>
#endif

namespace orvane {

namespace {

// Under ThreadSanitizer this file is built without its instrumentation, as Debian's oneTBB is:
// the scheduler's own synchronisation, in its library and in the code its headers put here, is
// out of its sight either way. What the scheduler guarantees is stated instead: everything
// before a call happens before each of its bands, and each band before the call returns. Races
// between bands, or between callers, stay in sight.
void Release([[maybe_unused]] const void* token) {
#if defined(ORVANE_TSAN_ANNOTATIONS)
    __tsan_release(const_cast<void*>(token));
#endif
}

void Acquire([[maybe_unused]] const void* token) {
#if defined(ORVANE_TSAN_ANNOTATIONS)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

// Bands per thread: more than one, so that a thread slowed by other work on the machine hands
// its share to the others; few, since each band reads the rows around it again.
constexpr std::int64_t kBandsPerThread = 4;

std::int64_t CeilDivide(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// One arena per thread count, made on first use and kept: making one starts no thread, but
// keeping it keeps its workers' state warm between calls.
tbb::task_arena& ArenaFor(std::int32_t threads) {
    static std::mutex mutex;
    static std::map<std::int32_t, std::unique_ptr<tbb::task_arena>> arenas;
    const std::lock_guard lock(mutex);
    std::unique_ptr<tbb::task_arena>& arena = arenas[threads];
    if (!arena) arena = std::make_unique<tbb::task_arena>(threads);
    return *arena;
}

void RunHere(TBandSplit split, std::int32_t first, std::int32_t end, TBandFunction function,
             const void* context) {
    for (std::int32_t i = 0; i < split.count; ++i) {
        const std::int32_t y0 = first + i * split.rows;
        function(context, TBand{y0, std::min(y0 + split.rows, end)});
    }
}

}  // namespace

TBandSplit SplitIntoBands(std::int32_t first, std::int32_t end, std::int32_t width,
                          std::int32_t threads, std::int32_t forcedRows) noexcept {
    const std::int64_t rows = std::int64_t{end} - first;
    if (rows <= 0) return {};
    std::int64_t bandRows = rows;
    if (forcedRows > 0) {
        bandRows = forcedRows;
    } else if (threads > 1) {
        const std::int64_t least = CeilDivide(kLeastPixelsPerBand, std::max(width, 1));
        bandRows = std::max(least, CeilDivide(rows, threads * kBandsPerThread));
    }
    bandRows = std::min(bandRows, rows);
    return {static_cast<std::int32_t>(bandRows),
            static_cast<std::int32_t>(CeilDivide(rows, bandRows))};
}

void RunBands(std::int32_t first, std::int32_t end, std::int32_t width, TBandFunction function,
              const void* context) {
    const std::int32_t threads = ThreadsForCalls();
    const TBandSplit split = SplitIntoBands(first, end, width, threads, tBandRows);
    if (threads <= 1 || split.count <= 1) return RunHere(split, first, end, function, context);

    // A band's exception is kept, not thrown through the scheduler, so that whatever the
    // scheduler itself throws (it cannot start a thread) can be told apart from it.
    std::exception_ptr bandError;
    std::atomic_flag failed;
    const char started = 0;
    const char ended = 0;
    const auto runBand = [&](std::int32_t i) {
        if (failed.test()) return;
        Acquire(&started);
        const std::int32_t y0 = first + i * split.rows;
        try {
            function(context, TBand{y0, std::min(y0 + split.rows, end)});
        } catch (...) {
            if (!failed.test_and_set()) bandError = std::current_exception();
        }
        Release(&ended);
    };
    Release(&started);
    try {
        // More threads than cores would only take turns on them (and the scheduler warns on
        // standard error that it will not start them); the bands stay cut for the count asked.
        ArenaFor(std::min(threads, AvailableThreads())).execute([&] {
            tbb::parallel_for(0, split.count, 1, runBand, tbb::simple_partitioner{});
        });
        Acquire(&ended);
    } catch (...) {
        Acquire(&ended);
        // The bands write what one pass would, so those done are simply done again here.
        if (!failed.test()) return RunHere(split, first, end, function, context);
    }
    if (bandError) std::rethrow_exception(bandError);
}

}  // namespace orvane
