// Path growth, output-time test, status texts, the tracing log and the checks of the settings.
#include "velmora/particle/trace_particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace tp = trace_particle;
namespace vd = vr_data;

// Capacity rises to 1.5 times its value, rounded up, and the limit cuts off the last rise: 5 gives
// 8 and 8 gives 12, but with a limit of 10 the 8 is followed by 10. Reals, integers and points
// must grow in step, since a path keeps one entry per point in each of its arrays.
TEST(PathGrowth, CapacitiesRiseByHalfUpToTheLimit) {
    struct Case {
        int limit;
        std::vector<int> capacities;
    };
    for (const Case& c : {Case{1000, {1, 2, 3, 5, 8, 12, 18, 27}}, Case{10, {1, 2, 3, 5, 8, 10}}}) {
        rt::Array<double> a;
        rt::Array<int> b;
        rt::Array2<double> x;
        std::vector<int> seen;
        int n = 0, m = 0, k = 0;
        // The bound on seen admits one capacity more than expected, so an extra rise is still
        // recorded and fails the comparison.
        for (int i = 0; i < c.limit && static_cast<int>(seen.size()) <= static_cast<int>(c.capacities.size());
             ++i) {
            // The count passed is the number of values stored before the call; raising it is left
            // to the caller.
            tp::pushback_r8(i + 0.5, c.limit, n, a);
            tp::pushback_i4(i, c.limit, m, b);
            const double p[3] = {1.0 * i, 2.0 * i, 3.0 * i};
            tp::pushback_3dpointr8(p, c.limit, k, x);
            ++n, ++m, ++k;
            ASSERT_EQ(a.size(), b.size());
            ASSERT_EQ(a.size(), x.size(1));
            if (seen.empty() || seen.back() != a.size()) seen.push_back(static_cast<int>(a.size()));
            // Ends once the last expected capacity is full: with a limit of 1000 that is after 27
            // values, before another append would grow the arrays again.
            if (static_cast<int>(seen.size()) == static_cast<int>(c.capacities.size()) && n == seen.back())
                break;
        }
        EXPECT_EQ(seen, c.capacities) << "limit " << c.limit;
        // Every stored value survives the copies.
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(a(i), i - 0.5);
            EXPECT_EQ(b(i), i - 1);
            EXPECT_EQ(x(i, 3), 3.0 * (i - 1));
        }
    }
}

TEST(PathGrowthDeathTest, AppendingBeyondTheLimitStopsTheRun) {
    auto values = [] {
        rt::Array<double> a;
        int n = 0;
        // Ten values fit the limit of 10 and the eleventh stops the run, in the child process that
        // the death test starts.
        for (int i = 0; i < 11; ++i) tp::pushback_r8(1.0, 10, n, a), ++n;
    };
    EXPECT_EXIT(values(), ::testing::ExitedWithCode(1),
                "Particle tracing: trace path maximum capacity exceeded\\.");
    auto points = [] {
        rt::Array2<double> a;
        int n = 0;
        const double p[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) tp::pushback_3dpointr8(p, 2, n, a), ++n;
    };
    EXPECT_EXIT(points(), ::testing::ExitedWithCode(1),
                "Particle tracing: trace path position maximum capacity exceeded\\.");
}

TEST(AtOutputTime, MatchesWithinHalfTheSmallestStepOnATargetTime) {
    struct Case {
        std::vector<double> times;
        double sim;
        bool target;
        bool expect;
        int index;
    };
    // Half of 0.01 is 0.005, so 10.004 lies 0.004 from the output time 10 and matches, while
    // 10.006 does not.
    vd::deltamin = 0.01;
    const Case cases[] = {
        {{}, 10.0, true, false, 1},                   // no output times
        {{5.0, 10.0, 20.0}, 10.004, true, true, 2},   // within deltamin / 2
        {{5.0, 10.0, 20.0}, 10.006, true, false, 1},  // just beyond it
        {{5.0, 10.0, 20.0}, 15.0, true, false, 1},    // between output times
        {{5.0, 10.0, 20.0}, 25.0, true, false, 1},    // past the end
        {{5.0, 10.0, 20.0}, 10.0, false, false, 1},   // not on a target time
    };
    for (const Case& c : cases) {
        tp::tr.noutputtimes = static_cast<int>(c.times.size());
        tp::tr.outputtimes.allocate(std::max<int>(1, tp::tr.noutputtimes));
        for (int k = 1; k <= tp::tr.noutputtimes; ++k) tp::tr.outputtimes(k) = c.times[k - 1];
        // The call moves the index as a side effect, so each case begins at 1; the match at 10
        // leaves it at 2, and a miss must leave it alone.
        tp::tr.outputindex = 1;
        vd::sim_time = c.sim;
        vd::at_target_time = c.target;
        EXPECT_EQ(tp::atoutputtime(), c.expect) << c.sim;
        EXPECT_EQ(tp::tr.outputindex, c.index) << c.sim;
    }
    // An index past the last output time switches the test off.
    tp::tr.outputindex = 4;
    // The time 20 is the third output time and a target time, so the index alone makes the answer
    // false.
    vd::sim_time = 20.0;
    vd::at_target_time = true;
    EXPECT_FALSE(tp::atoutputtime());
}

TEST(StatusCodes, TextsAndFileIntegers) {
    struct Case {
        int status;
        const char* text;
        int integer;
    };
    // The integers for the files differ from the status codes and do not follow their order: -5
    // gives 7 while -6 gives 6. The codes 0, 3 and -7 lie just outside the known ones and give -1.
    const Case cases[] = {{1, "Moving", 0},
                          {2, "Unreleased", 2},
                          {-1, "Normal exit", 1},
                          {-2, "Max trace time", 3},
                          {-3, "Max trace count", 4},
                          {-4, "Abnormal exit", 5},
                          {-5, "Initially outside", 7},
                          {-6, "Bad intersection", 6},
                          {0, "Unknown status", -1},
                          {3, "Unknown status", -1},
                          {-7, "Unknown status", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(tp::statustostring(c.status), c.text);
        EXPECT_EQ(tp::statustointeger(c.status), c.integer);
    }
}

TEST(TraceLog, LinesGoToTheFileOnlyWhileItIsOpen) {
    testing::TempDir dir;
    tp::tracelog log;
    tp::writelog(log, "dropped");
    // Trailing blanks are cut from the name, and from the line written next, whose leading line
    // break stays and gives an empty line.
    tp::initlog(log, "p.log   ");
    EXPECT_EQ(log.filename, "p.log");
    tp::writelog(log, "\n--- Trace step start ---   ");
    tp::writelog(log, "Simulation time: 1");
    tp::closelog(log);
    EXPECT_FALSE(log.isopen);
    EXPECT_EQ(log.unit, 0);
    tp::writelog(log, "dropped");
    EXPECT_EQ(dir.read("p.log"), "\n--- Trace step start ---\nSimulation time: 1\n");
}

TEST(ParticleSettingsDeathTest, BadValuesStopTheRunNamingTheItem) {
    struct Case {
        int count;
        double time;
        double interval;
        std::vector<double> outputs;
        const char* message;
    };
    // Comparisons with a NaN are false, so a check written as value < 0 alone would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, 10.0, 0.0, {}, "maxtracecount"}, {10, -1.0, 0.0, {}, "maxtracetime"},
        {10, nan, 0.0, {}, "maxtracetime"},  {10, 10.0, -0.5, {}, "mininterval"},
        {10, 10.0, nan, {}, "mininterval"},  {10, 10.0, 0.0, {1.0, 3.0, 3.0}, "output times must ascend"},
    };
    for (const Case& c : cases) {
        auto check = [&c] {
            tp::tr.maxtracecount = c.count;
            tp::tr.maxtracetime = c.time;
            tp::tr.mininterval = c.interval;
            tp::tr.noutputtimes = static_cast<int>(c.outputs.size());
            tp::tr.outputtimes.allocate(std::max<int>(1, tp::tr.noutputtimes));
            for (int k = 1; k <= tp::tr.noutputtimes; ++k) tp::tr.outputtimes(k) = c.outputs[k - 1];
            tp::checkparticlesettings();
            // Reached when the settings were accepted; exit code 0 then fails the expected code 1.
            std::exit(0);
        };
        EXPECT_EXIT(check(), ::testing::ExitedWithCode(1), c.message);
    }
    // The lowest values that pass. This call runs in the test process itself, so a refusal would
    // end the whole test program.
    tp::tr.maxtracecount = 1, tp::tr.maxtracetime = 0.0, tp::tr.mininterval = 0.0, tp::tr.noutputtimes = 2;
    tp::tr.outputtimes.allocate(2), tp::tr.outputtimes(1) = 1.0, tp::tr.outputtimes(2) = 2.0;
    tp::checkparticlesettings();
}

}  // namespace
}  // namespace tnw
