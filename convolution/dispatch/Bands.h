// Bands of rows: the unit of work of every filter, and what threads share out.
#pragma once

#include <cstdint>

#include "convolution/dispatch/Threads.h"

namespace orvane {

// Destination rows [y0, y1) of the interior: what one body call filters. A body reads the
// source rows it needs around them and writes no other row, so any split of the interior into
// bands gives the bits of one pass.
struct TBand {
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
};

// How many rows a band holds on this thread; 0 lets the scheduler choose (one band on one
// thread). Set by a scope (TBandScope) around the calls, so that tests can cut images into
// bands of any size: a size set so also lets an image of any height be split among threads.
inline thread_local std::int32_t tBandRows = 0;

class TBandScope {
  public:
    explicit TBandScope(std::int32_t rows) noexcept : saved_(tBandRows) { tBandRows = rows; }
    ~TBandScope() { tBandRows = saved_; }
    TBandScope(const TBandScope&) = delete;
    TBandScope& operator=(const TBandScope&) = delete;

  private:
    std::int32_t saved_;
};

// Below this many pixels a band costs more to hand to another thread than to filter here.
inline constexpr std::int64_t kLeastPixelsPerBand = 32 * 1024;

// The bands of rows [first, end) of an image `width` pixels wide on `threads` threads: `rows`
// rows each (the last may hold fewer), `count` of them.
struct TBandSplit {
    std::int32_t rows = 0;
    std::int32_t count = 0;
};
TBandSplit SplitIntoBands(std::int32_t first, std::int32_t end, std::int32_t width,
                          std::int32_t threads, std::int32_t forcedRows) noexcept;

using TBandFunction = void (*)(const void* context, TBand band);

// function(context, band) for every band of rows [first, end), on the threads the calling
// thread's scope allows; returns when all are done. The first exception a band throws is
// rethrown then. Where the scheduler cannot start its threads, the bands run here instead.
void RunBands(std::int32_t first, std::int32_t end, std::int32_t width, TBandFunction function,
              const void* context);

// body(band) for the bands that cover rows [first, end) of an image `width` pixels wide.
template <class Body>
void ForEachBand(std::int32_t first, std::int32_t end, std::int32_t width, const Body& body) {
    RunBands(
        first, end, width,
        [](const void* context, TBand band) { (*static_cast<const Body*>(context))(band); }, &body);
}

}  // namespace orvane
