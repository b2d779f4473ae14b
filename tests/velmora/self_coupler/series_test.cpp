// The coupling's pure routines: the time-value deque, series coarsening, folding, merging and
// interpolation, the folding of coupling times onto target times, the text forms, the server
// list and the coupled panels written around the current time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rt/text.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/self_coupler/deque.h"
#include "velmora/self_coupler/logger.h"
#include "velmora/self_coupler/selfcouplerdownstream.h"
#include "velmora/self_coupler/selfcouplerhelpers.h"
#include "velmora/self_coupler/selfcouplertypes.h"

namespace tnw {
namespace {

namespace sh = selfcouplerhelpersmod;
namespace ds = selfcouplerdownstreammod;
using dequemod::deque;
using dequemod::makedeque;

// Builds a queue from parallel lists. The loop runs over t and indexes v with the same k, so v
// must be at least as long as t. More than 100 pairs make the queue grow.
deque series(const std::vector<double>& t, const std::vector<double>& v) {
    deque q = makedeque(100);
    for (std::size_t k = 0; k < t.size(); ++k) q.push_back_tv(t[k], v[k]);
    return q;
}

// Copies a list into a 1-based array. A cap above the list's length leaves spare slots behind the
// values, which a routine writing into its own input needs; the spare slots are not set here.
rt::Array<double> arr(const std::vector<double>& x, int cap = 0) {
    rt::Array<double> a;
    a.allocate(std::max<int>(cap, static_cast<int>(x.size())));
    for (std::size_t k = 0; k < x.size(); ++k) a(static_cast<int>(k) + 1) = x[k];
    return a;
}

// Takes the first n elements, since the routines under test report a count beside an array that
// may have more slots than results.
std::vector<double> head(const rt::Array<double>& a, int n) {
    std::vector<double> v;
    for (int k = 1; k <= n; ++k) v.push_back(a(k));
    return v;
}

TEST(CouplingDeque, GrowsByHalfKeepingOrderAcrossWrapAround) {
    deque q = makedeque(100);
    // Wrap the ring first: 30 pops at the front, then pushes past the last slot.
    for (int k = 1; k <= 100; ++k) q.push_back_tv(k, -k);
    EXPECT_EQ(q.capacity(), 100);
    // 100 pairs less 30 plus 30 fill the ring exactly, so the capacity stays 100. Pair 131 is the
    // 101st and forces the growth by half to 150.
    for (int k = 0; k < 30; ++k) q.pop_front();
    for (int k = 101; k <= 130; ++k) q.push_back_tv(k, -k);
    EXPECT_EQ(q.capacity(), 100);
    q.push_back_tv(131, -131);
    EXPECT_EQ(q.capacity(), 150);
    // After 131 the queue holds 101 pairs. Pair 180 is the 150th and still fits; pair 181 is the
    // 151st and takes the capacity to 225, before the push at the front.
    for (int k = 132; k <= 181; ++k) q.push_back_tv(k, -k);
    q.push_front_tv(30, -30);
    EXPECT_EQ(q.capacity(), 225);
    ASSERT_EQ(q.sz(), 152);
    // Position 1 holds time 30 and position 152 holds time 181, so position i must hold 29 + i. A
    // copy that kept the ring's slot order when growing would break this.
    for (int i = 1; i <= q.sz(); ++i) {
        ASSERT_EQ(q.gettime(i), 29 + i) << i;
        ASSERT_EQ(q.getvalue(i), -(29 + i)) << i;
    }
    EXPECT_EQ(q.backtime(), 181);
}

TEST(CouplingDeque, FrontPushesEmptyDequesAndClear) {
    deque q = makedeque(3);
    q.push_front_tv(2, 20);
    q.push_front_tv(1, 10);
    EXPECT_EQ(q.fronttime(), 1);
    EXPECT_EQ(q.gettime(1), 1);
    EXPECT_EQ(q.backtime(), 2);
    q.pop_back();
    EXPECT_EQ(q.backvalue(), 10);
    // With one pair left, these two pushes fill all three slots. The three pushes after the clear
    // then fit without growth only if clearing gives every slot back.
    q.push_back_tv(2, 20), q.push_back_tv(3, 30);
    q.clear();
    EXPECT_TRUE(q.empty());
    for (int k = 0; k < 3; ++k) q.push_back_tv(k, k);
    EXPECT_EQ(q.capacity(), 3);

    // A negative capacity counts as zero. Half of zero is zero, so growth has to add at least one
    // slot for the first push to succeed.
    deque z = makedeque(-4);
    EXPECT_EQ(z.capacity(), 0);
    z.push_back_tv(7, 8);
    EXPECT_EQ(z.capacity(), 1);
    EXPECT_EQ(z.sz(), 1);
    EXPECT_EQ(z.front().value, 8);
}

TEST(CouplingSeries, CoarseningKeepsEndsAndBreakpoints) {
    struct Case {
        std::vector<double> t, v;
        double rtol, mintol;
        // The times kept, not the values.
        std::vector<double> want;
    };
    // In the fourth case the line from 0 to 3 has slope 3 and gives 4 at time 1 where the value is
    // 2, a relative error of 1, so time 2 is kept. In the zero-value cases the line passes at 0.1,
    // which equals rtol and is accepted, then at 0.2, which is not.
    const std::vector<Case> cases = {
        {{}, {}, 0.1, 0, {}},
        {{4}, {1}, 0.1, 0, {4}},
        {{4, 5}, {1, 9}, 0.1, 0, {4, 5}},
        {{0, 1, 2, 3},
         {1, 2, 3, 10},
         0.1,
         0,
         {0, 2, 3}},  // the breakpoint is the pair before the failing end
        {{0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}, 0.1, 0, {0, 4}},  // a line gives its ends
        {{0, 1, 2}, {0.1, 0, 0.1}, 0.1, 0, {0, 2}},          // the error at a zero value is absolute
        {{0, 1, 2}, {0.2, 0, 0.2}, 0.1, 0, {0, 1, 2}},
        {{0, 1, 2, 3}, {1, 2, 3, 10}, 0.1, 100, {0, 2, 3}},  // mintol beyond the series
    };
    for (const Case& c : cases) {
        const deque q = series(c.t, c.v);
        rt::Array<double> out;
        out.allocate(10);
        int m = -1;
        sh::coarsentimeseries(q, q.sz(), out, m, c.rtol, c.mintol);
        EXPECT_EQ(head(out, m), c.want) << c.t.size() << " pairs, rtol " << c.rtol;
    }
}

// The coarsening as first stated: every candidate end re-tests every pair inside the segment.
std::vector<double> coarsened_by_rescan(const deque& q, double rtol, double mintol) {
    const int n = q.sz();
    std::vector<double> out;
    if (n == 0) return out;
    out.push_back(q.gettime(1));
    if (n == 1) return out;
    if (n == 2) return out.push_back(q.gettime(2)), out;
    // Pair s starts the segment and e is its candidate end. At least one pair always lies between
    // them, so there is something to test.
    int s = 1, e = 3;
    double err = 0.0;
    for (;;) {
        while (e < n && std::abs(q.gettime(e) - q.gettime(s)) <= mintol) ++e;
        // The slope divides by the time between the ends, so the times must differ.
        const double ts = q.gettime(s), vs = q.getvalue(s),
                     slope = (q.getvalue(e) - vs) / (q.gettime(e) - ts);
        err = 0.0;
        // Stops at the first pair beyond rtol; from there on it only matters that err exceeds
        // rtol, not by how much.
        for (int j = s + 1; j <= e - 1 && err <= rtol; ++j) {
            const double vj = q.getvalue(j);
            const double d = std::abs((q.gettime(j) - ts) * slope + vs - vj);
            err = std::max(err, vj != 0.0 ? d / std::abs(vj) : d);
        }
        // Leaves before err is judged, so that the error of the last segment is still there for
        // the test after the loop.
        if (e == n) break;
        if (err <= rtol) {
            ++e;
        } else {
            out.push_back(q.gettime(e - 1));
            // The new segment starts at the pair just kept. Since e is below n here, the new end
            // is e + 1 and the old end becomes the first pair inside.
            s = e - 1;
            e = std::min(n, e + 1);
        }
    }
    // When the last segment fails, the pair before the end is kept too. It cannot be there twice,
    // because s is at most n - 2 here.
    if (err > rtol) out.push_back(q.gettime(n - 1));
    out.push_back(q.gettime(n));
    return out;
}

// The coarsening looks at each pair once per segment; it keeps the times a rescan of every
// segment keeps, on hydrograph-like series (smooth rises, plateaus, zero stretches, noise).
TEST(CouplingSeries, CoarseningKeepsWhatARescanKeeps) {
    std::uint32_t seed = 12345;
    // The unsigned product wraps at 2 to the power 32, and dividing by that number gives values
    // from 0 up to but not including 1. The fixed seed makes every run test the same series.
    auto uniform = [&seed] { return (seed = seed * 1664525u + 1013904223u) / 4294967296.0; };
    for (int trial = 0; trial < 60; ++trial) {
        // Lengths run from 3, the shortest with a pair inside, to 416, so the later series also
        // outgrow the queue's first 100 slots.
        const int n = 3 + trial * 7;
        std::vector<double> t, v;
        double time = 0.0;
        for (int k = 0; k < n; ++k) {
            // Each step is at least 0.1, so the times strictly increase and no slope divides by
            // zero.
            time += 0.1 + uniform();
            t.push_back(time);
            const double smooth = std::sin(0.05 * time * (1 + trial % 5)) * 10.0;
            // Every third trial is zero over its first third, which brings in the absolute error;
            // odd trials carry noise of up to 1 on the sine.
            v.push_back(trial % 3 == 0 && k < n / 3 ? 0.0 : smooth + (trial % 2 ? uniform() : 0.0));
        }
        const deque q = series(t, v);
        for (double rtol : {0.0, 0.01, 0.1, 0.5})
            for (double mintol : {0.0, 1.5}) {
                rt::Array<double> out;
                // Coarsening never keeps more times than it is given, so n slots are enough.
                out.allocate(n);
                int m = -1;
                sh::coarsentimeseries(q, q.sz(), out, m, rtol, mintol);
                EXPECT_EQ(head(out, m), coarsened_by_rescan(q, rtol, mintol))
                    << "trial " << trial << ", rtol " << rtol << ", mintol " << mintol;
            }
    }
}

TEST(CouplingSeries, CoarseningBeyondItsDestinationStops) {
    // Each inner pair of this zigzag is a breakpoint, so all four times would be kept and two
    // slots are too few.
    const deque q = series({0, 1, 2, 3}, {0, 5, 0, 5});
    rt::Array<double> out;
    out.allocate(2);
    int m = 0;
    // The exit happens in a child process that the macro starts, so the test itself goes on and
    // sees none of the call's changes.
    EXPECT_EXIT(sh::coarsentimeseries(q, 4, out, m), ::testing::ExitedWithCode(1),
                "coarsenTimeSeries: coarsened array size exceeds destination array size.");
}

TEST(CouplingSeries, FoldingComparesWithTheRunningMean) {
    struct Case {
        std::vector<double> x;
        double tol;
        std::vector<double> want;
    };
    // 1.0 and 1.04 fold to their mean 1.02. 1.08 is 0.06 from that mean and stays apart, though it
    // is only 0.04 from 1.04. A zero tolerance still folds equal values.
    const std::vector<Case> cases = {
        {{1.0, 1.04, 1.08}, 0.05, {1.02, 1.08}},
        {{1.0, 1.5}, 0.5, {1.25}},  // exactly tol apart folds
        {{1.0, 1.0, 2.0}, 0.0, {1.0, 2.0}},
        {{3.0}, 1.0, {3.0}},
    };
    for (const Case& c : cases) {
        rt::Array<double> x = arr(c.x);
        // The count goes in as the list's length and comes back as the number of values left.
        int n = static_cast<int>(c.x.size());
        sh::uniqueapprox(x, n, c.tol);
        ASSERT_EQ(n, static_cast<int>(c.want.size()));
        for (int k = 1; k <= n; ++k) EXPECT_NEAR(x(k), c.want[k - 1], 1e-12);
    }
}

TEST(CouplingSeries, MergeIntoTheSecondArrayItself) {
    const rt::Array<double> a = arr({1, 3});
    rt::Array<double> b = arr({2, 3}, 4);
    int nd = 0;
    // The destination is also a source: writing 1 into the first slot before the 2 there is read
    // or moved would lose it. The 3 found in both arrays is kept twice.
    sh::mergerealarrays(a, 2, b, 2, b, nd);
    EXPECT_EQ(head(b, nd), (std::vector<double>{1, 2, 3, 3}));
    rt::Array<double> small = arr({0}, 3);
    EXPECT_EXIT(sh::mergerealarrays(a, 2, b, 2, small, nd), ::testing::ExitedWithCode(1),
                "mergeRealArrays: merged array size exceeds destination array size.");
}

TEST(CouplingSeries, LocateAndInterpolateWithAnyGuess) {
    const deque q = series({0, 1, 2, 3}, {0, 10, 20, 40});
    // Four pairs make three panels, so 0, -1, 4 and 99 are no panels and 1 is a panel that does
    // not hold 2.5. Every guess must still lead to panel 3.
    for (int g : {0, -1, 3, 4, 99, 1}) EXPECT_EQ(sh::locate(q, 4, 2.5, g), 3) << g;
    EXPECT_EQ(sh::locate(q, 4, 1.0, 1), 1);  // the guess may take either panel touching it
    EXPECT_EQ(sh::locate(q, 4, 1.0, 2), 2);
    EXPECT_EQ(sh::locate(q, 4, 1.0, 0), 2);  // bisection: the panel starting at the pair
    // No panel starts at the last pair, so the last time belongs to the panel that ends there.
    EXPECT_EQ(sh::locate(q, 4, 3.0, 0), 3);
    double v = 0;
    int g = 0;
    // Halfway between 20 and 40. The guess is updated to the panel found, and the next call starts
    // from that 3 although time 0 lies in panel 1.
    sh::interpolate(q, 4, 2.5, v, g);
    EXPECT_DOUBLE_EQ(v, 30);
    EXPECT_EQ(g, 3);
    sh::interpolate(q, 4, 0.0, v, g);
    EXPECT_DOUBLE_EQ(v, 0);
    sh::interpolate(q, 4, 3.0, v, g);
    EXPECT_DOUBLE_EQ(v, 40);
    EXPECT_EXIT(sh::locate(q, 4, 3.5, 1), ::testing::ExitedWithCode(1),
                "Cannot interpolate value outside of domain: t = 3.5000000000E\\+00");
}

// The target times and merged times are globals, so the fixture empties them after each test to
// keep one test's state out of the next.
struct Targets : ::testing::Test {
    void set(const std::vector<double>& t) {
        vr_data::target_time.deallocate();
        vr_data::target_time = arr(t);
        // The count is kept apart from the array and must be set with it.
        vr_data::nts = static_cast<int>(t.size());
    }
    void TearDown() override {
        vr_data::target_time.deallocate();
        vr_data::nts = 0;
        vr_data::ntloop_target = 0;
        ds::mergedtimes.deallocate();
        ds::nmerged = 0;
    }
};

TEST_F(Targets, CouplingTimesNearATargetFoldOntoIt) {
    struct Case {
        std::vector<double> targets, list;
        double tol;
        std::vector<double> want;
    };
    // With tolerance 2 the window of a target is open below and closed above: 8.0 stays, while
    // 12.0 and 22.0 go. Between targets 10 and 11 the halfway time 10.5 goes to 10 and 10.6 to 11.
    // Tolerance 0 removes only repeats, and without targets the list is unchanged.
    const std::vector<Case> cases = {
        {{10, 20}, {8.0, 8.5, 9.9, 10, 10.0, 11.2, 15, 20}, 2, {8.0, 10, 15, 20}},
        {{10, 20}, {10, 12.0, 20, 22.0, 22.5}, 2, {10, 20, 22.5}},
        {{10, 11}, {10, 10.5, 10.6, 11}, 2, {10, 11}},  // the window of 10 ends halfway to 11
        {{10, 20}, {9.9, 10, 10.0, 10.1, 20}, 0, {9.9, 10, 10.1, 20}},
        {{}, {1, 2}, 5, {1, 2}},
    };
    for (const Case& c : cases) {
        set(c.targets);
        rt::Array<double> x = arr(c.list);
        int n = static_cast<int>(c.list.size());
        ds::combinetargettimes(x, n, c.tol);
        EXPECT_EQ(head(x, n), c.want) << "tol " << c.tol;
    }
}

TEST_F(Targets, MergeRepointsTheTargetAimedAt) {
    for (int start : {1, 3}) {
        set({20, 40, 60});
        // The target aimed at is a 1-based index. Index 3 means 60 before the merge but 40 after
        // it, so an index left alone would aim at a time already passed.
        vr_data::ntloop_target = start;
        ds::mergedtimes = arr({30, 45, 50});
        ds::nmerged = 3;
        ds::mergetargettimes(0.0);
        EXPECT_EQ(head(vr_data::target_time, vr_data::nts), (std::vector<double>{20, 30, 40, 45, 50, 60}));
        // Heading for 60 past 40, the stepping now heads for 45; the first target stays first.
        EXPECT_EQ(vr_data::ntloop_target, start == 1 ? 1 : 4);
    }
}

TEST(CouplingText, FixedForms) {
    using namespace selfcouplertypesmod;
    const std::string endcomm = serializetimevalue({-1, -1});
    EXPECT_EQ(endcomm, "time = -1.0000000000E+00, value = -1.00000000E+00");
    // The length is fixed: 7 characters of label, 17 for the time, 10 for the second label and 15
    // for the value. A positive number has a blank in place of the sign.
    EXPECT_EQ(endcomm.size(), 49u);
    EXPECT_EQ(serializetimevalue({1234.5, 2.5}), "time =  1.2345000000E+03, value =  2.50000000E+00");
    server s;
    // The host carries a closing null character, which must not show up in the text before the
    // colon.
    s.host = std::string("localhost") + '\0';
    s.port = 8080;
    const std::string st = serializeserver(s);
    EXPECT_EQ(st.size(), 1034u);
    EXPECT_EQ(st.substr(0, 15), "localhost:8080 ");
    client c;
    c.socket = 7;
    // The socket number is padded with blanks to 10 characters, whatever its sign.
    EXPECT_EQ(serializeclient(c), "7         ");
    c.socket = -1;
    EXPECT_EQ(serializeclient(c), "-1        ");
    EXPECT_EQ(loggermod::timestamp({2027, 3, 5, 7, 4, 9}), "Mar 05 2027 07:04:09");
    EXPECT_EQ(loggermod::timestamp({2026, 12, 14, 23, 32, 1}), "Dec 14 2026 23:32:01");
    EXPECT_EQ(sh::timetostring(0.5), "5.0000000000E-01");
}

TEST(CouplingServerList, EntriesAndFields) {
    rt::Array<selfcouplertypesmod::server> s;
    // Blanks around entries and fields are dropped, and so is the fifth field of the second entry.
    ds::selfcouplerdsparseserverslist(" up1:5001:inflow:Outlet , up2 : 5002 : side : River : more,h3:7:c:d",
                                      s);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s(1).host, std::string("up1") + '\0');
    EXPECT_EQ(s(1).port, 5001);
    EXPECT_EQ(s(1).bcname, rt::padded("inflow", 80));
    EXPECT_EQ(s(1).hydrographname, rt::padded("Outlet", 80));
    EXPECT_EQ(s(2).host, std::string("up2") + '\0');
    EXPECT_EQ(s(2).port, 5002);
    EXPECT_EQ(rt::rtrim(s(2).bcname), "side");
    EXPECT_EQ(rt::rtrim(s(2).hydrographname), "River");
    // Parsing leaves the socket at -1 and the condition index at 0; the indices the fixtures
    // assign start at 1.
    EXPECT_EQ(s(3).socket, -1);
    EXPECT_EQ(s(3).bcindex, 0);
}

TEST(CouplingServerList, BadEntriesAreInputErrors) {
    struct Case {
        const char* list;
        const char* message;
    };
    // The messages are regular expressions searched for in the error output, hence the escaped
    // parentheses. A trailing comma counts as one more, empty entry, and an empty port fails as a
    // malformed entry, not as a bad number.
    const Case cases[] = {
        {"a:1:inflow",
         "Entry 1 of SELF_COUPLER_UPSTREAM_SERVERS, \"a:1:inflow\", must be host:port:condition:hydrograph."},
        {"a:1:x:y,", "Entry 2 of SELF_COUPLER_UPSTREAM_SERVERS, \"\", must be"},
        {"a::x:y", "Entry 1 of SELF_COUPLER_UPSTREAM_SERVERS, \"a::x:y\", must be"},
        {"a:1:inflow:H1, b:2:inflow:H2",
         "Boundary condition inflow is coupled to two servers \\(entries 1 and 2\\); a coupled condition "
         "takes one server."},
        {"a:x1:c:d", "Conversion of string x1 to integer failed."},
    };
    for (const Case& c : cases) {
        rt::Array<selfcouplertypesmod::server> s;
        EXPECT_EXIT(ds::selfcouplerdsparseserverslist(c.list, s), ::testing::ExitedWithCode(1), c.message)
            << c.list;
    }
}

// One condition "inflow" of 2 panels fed from a downstream queue at 5, 10 and 15.
struct Panels : ::testing::Test {
    void SetUp() override {
        bc_data::nbc = 1;
        bc_data::bc_time.allocate(2, 1);
        bc_data::bc_val.allocate(2, 1);
        bc_data::bc_nodelist.allocate(1);
        ds::nup = 1;
        ds::servers.allocate(1);
        ds::servers(1).host = std::string("up") + '\0';
        ds::servers(1).port = 9;
        ds::servers(1).bcindex = 1;
        ds::servers(1).bcname = rt::padded("inflow", 80);
        ds::qdown.allocate(1);
        ds::qdown(1) = series({5, 10, 15}, {8, 12, 4});
        ds::endwarned.allocate(1);
        ds::endwarned.fill(0);
        ds::endtime.allocate(1);
        // An infinite end time means that no time lies past the server's end.
        ds::endtime.fill(HUGE_VAL);
        ds::iguess = 1;
        ds::readfromus = true;
    }
    void TearDown() override {
        bc_data::nbc = 0;
        bc_data::bc_time.deallocate();
        bc_data::bc_val.deallocate();
        bc_data::bc_nodelist.deallocate();
        ds::servers.deallocate();
        ds::qdown.deallocate();
        ds::endwarned.deallocate();
        ds::endtime.deallocate();
        ds::nup = 0;
        vr_data::sim_time = 0;
    }
    // Left time, right time, left value and right value of the condition's only panel.
    std::vector<double> panel() const {
        return {bc_data::bc_time(1, 1), bc_data::bc_time(2, 1), bc_data::bc_val(1, 1), bc_data::bc_val(2, 1)};
    }
};

TEST_F(Panels, ThePanelAroundTheCurrentTime) {
    struct Case {
        double t;
        int nodes;
        std::vector<double> want;
    };
    // At 7.5 the values 8 and 12 over 4 nodes give 2 and 3. No panel ends at the first time, so
    // one is made that starts 0.05 earlier with the first value at both ends. With 0 nodes the
    // value is not divided.
    const std::vector<Case> cases = {
        {7.5, 4, {5, 10, 2, 3}},  // strictly inside: both ends, divided over 4 nodes
        {10, 1, {5, 10, 8, 12}},  // on a coupling time: the panel ending there
        {5, 0, {4.95, 5, 8, 8}},  // on the first time
        {15, 4, {10, 15, 3, 1}},  // on the last time
    };
    for (const Case& c : cases) {
        bc_data::bc_nodelist(1).size = c.nodes;
        vr_data::sim_time = c.t;
        ds::selfcouplerdswrite();
        const std::vector<double> p = panel();
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k], c.want[k], 1e-12) << "t " << c.t << " item " << k;
    }
}

TEST_F(Panels, PastTheEndOfAFinishedSeriesTheConditionIsOff) {
    // With no more data to come, time 20 is past the last pair at 15: both panel times become 15,
    // both values 0, and the warning flag is set.
    ds::readfromus = false;
    vr_data::sim_time = 20;
    ds::selfcouplerdswrite();
    EXPECT_EQ(panel(), (std::vector<double>{15, 15, 0, 0}));
    EXPECT_EQ(ds::endwarned(1), 1);
    // Going back to 12 shows that being off is worked out anew at each write and does not stick.
    vr_data::sim_time = 12;  // within the series it is still fed
    ds::selfcouplerdswrite();
    EXPECT_EQ(panel(), (std::vector<double>{10, 15, 12, 4}));
    // While the server still sends, a time past the queue is a fault of the windows.
    ds::readfromus = true;
    vr_data::sim_time = 20;
    EXPECT_EXIT(ds::selfcouplerdswrite(), ::testing::ExitedWithCode(1),
                "Cannot interpolate value outside of domain");
}

}  // namespace
}  // namespace tnw
