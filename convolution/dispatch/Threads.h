// How many threads a filter call may use. Every routine filters its destination rows in bands
// (Frame.h); with more than one thread the bands go to a scheduler and run at once. A band
// reads the source rows around it and writes only its own, so the bits do not depend on the
// thread count or on where the bands fall.
//
//     {
//         const TThreadScope threads(kAllThreads);
//         table.Convolve5x5UnitProc(destination, source, kernel, 25);
//     }
//
// The count belongs to the calling thread, so callers on different threads choose their own
// and share one table safely. Without a scope a call runs on its caller alone, as the
// benchmark's runs do.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// Every core this process may run on.
inline constexpr std::int32_t kAllThreads = 0;
// The largest count a scope takes; more is surely a mistake, not a machine.
inline constexpr std::int32_t kMostThreads = 1024;

// The cores this process may run on (its affinity mask), at least 1.
std::int32_t AvailableThreads() noexcept;

// "all" or a whole number from 0 (all) to kMostThreads; nothing for anything else.
std::optional<std::int32_t> ParseThreadCount(std::string_view text) noexcept;

// The calls made on this thread while the scope lives use up to `threads` threads (kAllThreads:
// AvailableThreads()). Throws std::invalid_argument for a count below 0 or above kMostThreads.
class TThreadScope {
  public:
    explicit TThreadScope(std::int32_t threads);
    ~TThreadScope();
    TThreadScope(const TThreadScope&) = delete;
    TThreadScope& operator=(const TThreadScope&) = delete;

  private:
    std::int32_t saved_;
};

// The threads a call made now on this thread may use: 1 outside any scope.
std::int32_t ThreadsForCalls() noexcept;

}  // namespace orvane
