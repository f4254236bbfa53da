// The runner's timing arithmetic on a fake clock, its per-call times on the steady clock, and
// the run table: its order, and the slot and route each run names.
#include <QTest>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convolution/dispatch/Routes.h"
#include "convolution/plan/Plan.h"
#include "runs/BenchmarkRuns.h"

using namespace orvane;

namespace {

// What happened, in order, during a run: "copy", "tick", "call".
std::vector<std::string> g_events;

// Leaves the bitmaps alone, so a "copy" event can come only from the runner's own copy.
void LoggedCall(const TVariantTable&, TBitmap32&, TBitmap32List&) {
    g_events.emplace_back("call");
}

// A lower bound: sleep_for may wake later than this but not earlier.
constexpr std::chrono::milliseconds kCallTime{2};
// Longer than a call, so that time spent outside the call shows in its duration.
constexpr std::chrono::milliseconds kOutsideTime{30};

// Has a known least duration, which callDuration compares with what the observer is told.
void SleepingCall(const TVariantTable&, TBitmap32&, TBitmap32List&) {
    std::this_thread::sleep_for(kCallTime);
}

// A table whose routines only say which slot was called, with what kernel and bias.
std::string g_slot;
// Copies of the kernel last handed over, so they can be read after the call has returned.
// RecordedRoute takes whichever is filled as the sign of a 3x3 or 5x5 call; with both empty it
// goes by the slot name.
std::optional<TConvolutionKernel3x3> g_kernel3;
std::optional<TConvolutionKernel5x5> g_kernel5;
// Written by the shift and divide slots only.
std::int32_t g_bias = 0;
// The routines capture nothing and report through the globals above, so one call's record must be
// read before the next call and cleared in between.
TVariantTable RecordingTable() {
    TVariantTable t;
    t.GaussianBlurProc = [](TBitmap32&, const TBitmap32&) { g_slot = "GaussianBlurProc"; };
    t.SharpenProc = [](TBitmap32&, const TBitmap32&) { g_slot = "SharpenProc"; };
    // The last integer is not recorded here, so after a call through a unit slot g_bias still
    // holds what it was reset to, which is 0 in routeOfEachRun.
    t.Convolve3x3UnitProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel3x3& k,
                               std::int32_t) {
        g_slot = "Convolve3x3UnitProc";
        g_kernel3 = k;
    };
    // Of the three integers only the last, the bias, is kept: a route is asked for by kernel and
    // bias, not by the other two.
    t.Convolve3x3ShiftProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel3x3& k,
                                std::int32_t, std::int32_t, std::int32_t bias) {
        g_slot = "Convolve3x3ShiftProc";
        g_kernel3 = k;
        g_bias = bias;
    };
    t.Convolve3x3DivideProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel3x3& k,
                                 std::int32_t, std::int32_t bias) {
        g_slot = "Convolve3x3DivideProc";
        g_kernel3 = k;
        g_bias = bias;
    };
    t.Convolve5x5UnitProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel5x5& k,
                               std::int32_t) {
        g_slot = "Convolve5x5UnitProc";
        g_kernel5 = k;
    };
    t.Convolve5x5ShiftProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel5x5& k,
                                std::int32_t, std::int32_t, std::int32_t bias) {
        g_slot = "Convolve5x5ShiftProc";
        g_kernel5 = k;
        g_bias = bias;
    };
    t.Convolve5x5DivideProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel5x5& k,
                                 std::int32_t, std::int32_t bias) {
        g_slot = "Convolve5x5DivideProc";
        g_kernel5 = k;
        g_bias = bias;
    };
    return t;
}

// The route of what the recording table was last handed.
TCallRoute RecordedRoute(const TConvolutionForm& form, std::int32_t imageWidth) {
    // The kernels are tested first, so one left over from an earlier call would hide a later
    // Gaussian blur or sharpen call.
    if (g_kernel3) return RouteOfConvolve3x3(form, *g_kernel3, g_bias, imageWidth);
    if (g_kernel5) return RouteOfConvolve5x5(form, *g_kernel5, g_bias, imageWidth);
    if (g_slot == "GaussianBlurProc") return RouteOfGaussianBlur(form, imageWidth);
    // Reached for whatever slot name remains, so the caller has to compare the name before relying
    // on the route.
    return RouteOfSharpen(form, imageWidth);
}

// Every width of each kind: the packed forms with both halves on it, the plain ones alone.
std::vector<TConvolutionForm> EveryForm() {
    std::vector<TConvolutionForm> forms;
    for (const TTarget target : EverySupportedTarget()) {
        if (target.kind == TFormKind::kPacked) {
            forms.push_back({TFormKind::kPacked, target.width, target.width});
        } else {
            forms.push_back({TFormKind::kPlain, 0, target.width});
        }
    }
    return forms;
}

}  // namespace

class TestBenchmarkRuns : public QObject {
    Q_OBJECT

  private slots:
    // The literal list pins the order of the table. 13 is the first number past the highest
    // button, so the lookup has to run through the whole table and throw.
    void windowOrder() {
        std::vector<int> buttons;
        for (const TBenchmarkRun& run : BenchmarkRuns()) buttons.push_back(run.button);
        QCOMPARE(buttons, (std::vector<int>{1, 2, 3, 7, 5, 4, 6, 10, 11, 12, 8, 9}));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, BenchmarkRunForButton(13));
    }

    // The slot and the route a run names (what the console reports) are those of what its
    // call hands the table: the same slot, and the route of the same kernel and bias, on every
    // form and on an image wide enough for vectors and one too narrow for any.
    void routeOfEachRun() {
        // Nothing is convolved through this table: its routines ignore the pixels and only note
        // what they were given.
        const TVariantTable recording = RecordingTable();
        TBitmap32List sources;
        sources.Bitmap(0).Resize(8, 8);
        TBitmap32 destination;
        int withSlot = 0;
        for (const TBenchmarkRun& run : BenchmarkRuns()) {
            const std::string label(run.label);
            // A run without a slot would call a real routine, which the recording table cannot
            // see. Its call is therefore not made; it must just name its routine and have no
            // route.
            if (run.slot == nullptr) {
                QVERIFY2(!run.routine.empty(), label.c_str());
                QVERIFY2(run.route == nullptr, label.c_str());
                continue;
            }
            QVERIFY2(run.route != nullptr, label.c_str());
            // The record of the run before must go. Button 12 follows button 11 in the table, and
            // the 3x3 kernel left by 11 would make RecordedRoute treat the sharpen call as a 3x3
            // convolution.
            g_slot.clear();
            g_kernel3.reset();
            g_kernel5.reset();
            g_bias = 0;
            // One call serves all forms and widths below, since the route is worked out afterwards
            // from the recorded kernel and bias.
            run.call(recording, destination, sources);
            QCOMPARE(g_slot, std::string(run.slot->name));
            for (const TConvolutionForm& form : EveryForm()) {
                for (const std::int32_t width : {kAnyWidth, std::int32_t{3}}) {
                    const std::string where =
                        label + " " + ConvolutionFormName(form) + " width " + std::to_string(width);
                    // The first route comes from the run's own entry, the second from what its
                    // call really passed. They differ if the two lambdas of an entry name
                    // different kernels or biases.
                    const TCallRoute route = run.route(form, width);
                    const TCallRoute expected = RecordedRoute(form, width);
                    QVERIFY2(route.slot == run.slot->name, where.c_str());
                    QVERIFY2(route.target == expected.target, where.c_str());
                    QVERIFY2(route.plan == expected.plan,
                             (where + ": " + plan::Describe(route.plan) + " instead of " +
                              plan::Describe(expected.plan))
                                 .c_str());
                }
            }
            ++withSlot;
        }
        // Twelve runs less the five that call a routine directly (1, 2, 3, 5 and 10). Without this
        // count, a run that lost its slot would pass by way of the short branch above.
        QCOMPARE(withSlot, 7);
    }

    // Each call is measured as `step` ticks, the clock starting at `start`; as many calls as
    // steps.
    void averages_data() {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<std::vector<quint32>>("steps");
        QTest::addColumn<quint32>("average");

        // 100 steps match kBenchmarkRepetitions, so these rows also go through the second half of
        // averages, where the options are left at their default.
        auto constant = [](quint32 value) { return std::vector<quint32>(100, value); };
        std::vector<quint32> sum99(100, 0);
        // One call of 99 ticks and 99 calls of none: 99 / 100 is 0, the largest sum that still
        // averages to nothing.
        sum99[0] = 99;
        std::vector<quint32> sum100(100, 1);
        std::vector<quint32> sum12399(99, 124);
        sum12399.push_back(123);  // 99 * 124 + 123 = 12399

        QTest::newRow("sum 0") << 0u << constant(0) << 0u;
        QTest::newRow("sum 99 truncates to 0") << 5u << sum99 << 0u;
        QTest::newRow("sum 100") << 5u << sum100 << 1u;
        QTest::newRow("sum 12399 truncates") << 1000u << sum12399 << 123u;
        // The first call reads 0xFFFFFFF0 and 0xFFFFFFF7; the 1000 ticks added after it carry the
        // clock past 2^32 to 991, where the second call starts.
        QTest::newRow("counter wraps between calls") << 0xFFFFFFF0u << constant(7) << 7u;
        // The first call starts at 0xFFFFFFFE and ends at 38, and the unsigned difference is 40.
        QTest::newRow("counter wraps inside one call") << 0xFFFFFFFEu << constant(40) << 40u;
        // 5 + 6 + 6 = 17, and 17 / 3 is 5. Dividing by a fixed 100 would give 0, so the row shows
        // that the count asked for is the divisor.
        QTest::newRow("3 calls, sum 17 truncates") << 5u << std::vector<quint32>{5, 6, 6} << 5u;
        // The clock goes from 0xFFFFFFFF to 2, a difference of 3, divided by one call.
        QTest::newRow("1 call across the wrap") << 0xFFFFFFFFu << std::vector<quint32>{3} << 3u;
    }
    void averages() {
        QFETCH(quint32, start);
        QFETCH(std::vector<quint32>, steps);
        QFETCH(quint32, average);

        // Readings alternate: before the call, after it. The clock also moves between
        // repetitions, which must not count.
        std::uint32_t now = start;
        std::size_t reading = 0;
        // Each reading returns the present value and then moves the clock: by the call's own step
        // after an even reading, by 1000 after an odd one. With steps of 7 from 0 the readings are
        // 0, 7, 1007, 1014. One pair of readings too many makes at() throw instead of passing
        // unnoticed.
        const TTickSource tick = [&]() -> std::uint32_t {
            const std::uint32_t value = now;
            if (reading % 2 == 0) {
                now += steps.at(reading / 2);
            } else {
                now += 1000;  // the untimed copy
            }
            ++reading;
            return value;
        };
        const TBenchmarkRun run{0, "", "", true, "T=", LoggedCall, nullptr, nullptr, "LoggedCall"};
        TBitmap32List sources;
        TBitmap32 destination;
        const auto calls = static_cast<std::uint32_t>(steps.size());
        std::uint32_t observed = 0;
        const TRunOptions options{.repetitions = calls,
                                  .observer = [&](std::int64_t, std::uint32_t) { ++observed; }};
        QCOMPARE(RunBenchmark(run, destination, sources, tick, VariantTable, options), average);
        // Two readings for each call and no others, or the fake clock's even and odd turns would
        // no longer match before and after.
        QCOMPARE(reading, 2 * steps.size());
        QCOMPARE(observed, calls);
        if (calls == kBenchmarkRepetitions) {
            // The window's call, without options: the same figure.
            now = start;
            // The tick source holds now and reading by reference, so setting both back rewinds the
            // same clock for a second run.
            reading = 0;
            QCOMPARE(RunBenchmark(run, destination, sources, tick), average);
            QCOMPARE(reading, std::size_t{200});
        }
    }

    // The call is the only thing here that logs an event, so the empty log shows that the
    // exception came before any call was made.
    void zeroRepetitions() {
        g_events.clear();
        const TBenchmarkRun run{0, "", "", false, "T=", LoggedCall, nullptr, nullptr, "LoggedCall"};
        TBitmap32List sources;
        TBitmap32 destination;
        const TTickSource tick = [] { return std::uint32_t{0}; };
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 RunBenchmark(run, destination, sources, tick, VariantTable,
                                              {.repetitions = 0, .observer = nullptr}));
        QVERIFY(g_events.empty());
    }

    // The copy comes before the first tick reading; only the call lies between the two, and
    // the observer hears of it after the second.
    void timedSpan_data() {
        QTest::addColumn<bool>("copyFirst");
        QTest::addColumn<bool>("observed");
        QTest::newRow("copies first") << true << false;
        QTest::newRow("no copy") << false << false;
        QTest::newRow("copies first, observed") << true << true;
        QTest::newRow("no copy, observed") << false << true;
    }
    void timedSpan() {
        QFETCH(bool, copyFirst);
        QFETCH(bool, observed);
        g_events.clear();
        TBitmap32List sources;
        // The copy gives the destination this size, so its width of 3 at the end shows that the
        // copy took place; otherwise it stays 0.
        sources.Bitmap(0).Resize(3, 2);
        TBitmap32 destination;
        // The copy has no hook of its own, so the destination's change notice stands for it. The
        // expected list has one "copy" a round, so one CopyFrom must give just one notice.
        destination.AddChangeObserver([] { g_events.emplace_back("copy"); });
        // The clock stands still, so the average has to be 0; only the place of each reading in
        // the log matters.
        const TTickSource tick = [] {
            g_events.emplace_back("tick");
            return std::uint32_t{0};
        };
        const TBenchmarkRun run{
            0, "", "", copyFirst, "T=", LoggedCall, nullptr, nullptr, "LoggedCall"};
        std::vector<std::uint32_t> done;
        TRunOptions options;
        if (observed) {
            options.observer = [&](std::int64_t, std::uint32_t calls) {
                g_events.emplace_back("observe");
                done.push_back(calls);
            };
        }
        QCOMPARE(RunBenchmark(run, destination, sources, tick, VariantTable, options), 0u);

        // The events of one round. With both flags set it reads copy, tick, call, tick, observe,
        // and the whole log has 500 entries.
        std::vector<std::string> once{"tick", "call", "tick"};
        if (copyFirst) once.insert(once.begin(), "copy");
        if (observed) once.emplace_back("observe");
        std::vector<std::string> expected;
        std::vector<std::uint32_t> expectedDone;
        // 100 rounds because options.repetitions keeps its default.
        for (std::uint32_t i = 1; i <= 100; ++i) {
            expected.insert(expected.end(), once.begin(), once.end());
            if (observed) expectedDone.push_back(i);
        }
        QCOMPARE(g_events, expected);
        QCOMPARE(done, expectedDone);
        QCOMPARE(destination.Width(), copyFirst ? 3 : 0);
    }

    // The observer's duration is the call's: neither the copy nor the tick readings count.
    void callDuration() {
        TBitmap32List sources;
        sources.Bitmap(0).Resize(3, 2);
        TBitmap32 destination;
        // Makes each copy last 30 ms at least. Were the copy inside the measured span, the
        // duration would pass the upper limit below.
        destination.AddChangeObserver([] { std::this_thread::sleep_for(kOutsideTime); });
        // Slow readings do the same for the tick: a steady clock read outside the two of them
        // would take in 30 ms or more.
        const TTickSource tick = [] {
            std::this_thread::sleep_for(kOutsideTime);
            return std::uint32_t{0};
        };
        const TBenchmarkRun run{
            0, "", "", true, "T=", SleepingCall, nullptr, nullptr, "SleepingCall"};
        std::vector<std::int64_t> callNs;
        // Few calls, because each round sleeps at least 30 + 30 + 2 + 30 = 92 ms, about 276 ms for
        // the three.
        const TRunOptions options{
            .repetitions = 3,
            .observer = [&](std::int64_t ns, std::uint32_t) { callNs.push_back(ns); }};
        RunBenchmark(run, destination, sources, tick, VariantTable, options);
        QCOMPARE(callNs.size(), std::size_t{3});
        for (const std::int64_t ns : callNs) {
            // The duration has to lie from 2,000,000 ns up to, but not including, 30,000,000 ns.
            // The gap leaves 28 ms for the sleeping call to wake late.
            QVERIFY2(ns >= std::chrono::nanoseconds(kCallTime).count(), std::to_string(ns).c_str());
            QVERIFY2(ns < std::chrono::nanoseconds(kOutsideTime).count(),
                     std::to_string(ns).c_str());
        }
    }

    void resultLine() {
        QCOMPARE(ResultLine("Scanline=", 12), std::string("Scanline=12ms"));
        QCOMPARE(ResultLine("MMX=", 0), std::string("MMX=0ms"));
        // The largest average that 100 calls can give, as the sum wraps at 2^32: 4294967295 / 100,
        // truncated.
        QCOMPARE(ResultLine("5x5 Blur=", 42949672), std::string("5x5 Blur=42949672ms"));
    }
};

// No application object is made; nothing in these tests needs an event loop or a widget.
QTEST_APPLESS_MAIN(TestBenchmarkRuns)
#include "tst_benchmarkruns.moc"
