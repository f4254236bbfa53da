/*
 * Keeps one thread count per calling thread: TThreadScope sets it and puts the old one back, and
 * ThreadsForCalls reads it, turning kAllThreads into a real number only then.
 */
#include "convolution/dispatch/Threads.h"

#include <oneapi/tbb/info.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

namespace orvane {

namespace {

// 1: a call without a scope runs on its caller alone.
thread_local std::int32_t tThreads = 1;

}  // namespace

std::int32_t AvailableThreads() noexcept {
    // The scheduler's own count honours the process's affinity mask, as `taskset` sets it.
    return std::max(1, tbb::info::default_concurrency());
}

std::optional<std::int32_t> ParseThreadCount(std::string_view text) noexcept {
    if (text == "all") return kAllThreads;
    std::int32_t threads = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
    // from_chars stops at the first foreign character without an error, so "8x" would pass as 8
    // but for the end check.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
    if (threads < 0 || threads > kMostThreads) return {};
    return threads;
}

TThreadScope::TThreadScope(std::int32_t threads) : saved_(tThreads) {
    // Checked before tThreads changes: a constructor that throws gets no destructor call to
    // restore the count.
    if (threads < 0 || threads > kMostThreads) {
        throw std::invalid_argument("a thread count runs from 0 (all) to " +
                                    std::to_string(kMostThreads) + ", not " +
                                    std::to_string(threads));
    }
    tThreads = threads;
}

TThreadScope::~TThreadScope() {
    tThreads = saved_;
}

std::int32_t ThreadsForCalls() noexcept {
    return tThreads == kAllThreads ? AvailableThreads() : tThreads;
}

}  // namespace orvane
