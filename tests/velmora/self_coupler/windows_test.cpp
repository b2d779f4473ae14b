// The client's time windows against servers played by the test over local socket pairs: the
// first window holds the run's start, coarse times become target times and downstream pairs,
// the queues are trimmed to the current time, and END COMM from one of two servers ends the reads.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "peerfixture.h"
#include "support/tempdir.h"
#include "velmora/self_coupler/selfcouplerdownstream.h"
#include "velmora/self_coupler/selfcouplerhelpers.h"

namespace tnw {
namespace {

using namespace coupling_test;
namespace ds = selfcouplerdownstreammod;

std::vector<double> targets() {
    std::vector<double> v;
    for (int k = 1; k <= vr_data::nts; ++k) v.push_back(vr_data::target_time(k));
    return v;
}

struct Windows : ::testing::Test {
    testing::TempDir dir;  // the client's log is closed: nothing is written
    std::vector<int> peer;

    void start(int n, double dt, double t0, const std::vector<double>& tt) {
        ds::nup = n;
        ds::servers.allocate(n);
        ds::qup.allocate(n);
        ds::qdown.allocate(n);
        ds::lasttime.allocate(n);
        ds::lasttime.fill(-HUGE_VAL);
        ds::endwarned.allocate(n);
        ds::endwarned.fill(0);
        ds::endtime.allocate(n);
        ds::endtime.fill(HUGE_VAL);
        ds::ncoarsemax = 1000;
        ds::mergedtimes.allocate(n * ds::ncoarsemax);
        ds::coarsetimes.allocate(ds::ncoarsemax);
        peer.assign(n + 1, -1);
        for (int i = 1; i <= n; ++i) {
            int sv[2];
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
            ds::servers(i).socket = sv[0];
            peer[i] = sv[1];
            ds::servers(i).host = "s" + std::to_string(i) + '\0';
            ds::servers(i).port = i;
            ds::qup(i) = dequemod::makedeque(100);
            ds::qdown(i) = dequemod::makedeque(100);
        }
        ds::dt = dt;
        ds::readfromus = true;
        ds::iguess = 1;
        ds::timemintol = 0.0;
        ds::interperrreltol = 0.01;
        ds::timeouttime = 2.0;
        selfcouplerhelpersmod::iotimeouttime = 1.0;
        vr_data::cur_time = t0;
        vr_data::delta = 0.5;
        ds::setfirsttimewindow(t0);
        vr_data::target_time.deallocate();
        vr_data::target_time.allocate(static_cast<int>(tt.size()));
        for (std::size_t k = 0; k < tt.size(); ++k) vr_data::target_time(static_cast<int>(k) + 1) = tt[k];
        vr_data::nts = static_cast<int>(tt.size());
        vr_data::ntloop_target = 1;
    }
    void TearDown() override {
        for (int p : peer)
            if (p >= 0) ::close(p);
        ds::selfcouplerdsdestroy();
        vr_data::target_time.deallocate();
        vr_data::nts = 0;
        vr_data::cur_time = 0;
    }
};

TEST(CouplingWindows, TheFirstWindowHoldsTheStartTime) {
    ds::dt = 5.0;
    const struct {
        double t0;
        int itime;
        double tleft, tright;
    } cases[] = {{0, 1, 0, 5}, {4.9, 1, 0, 5}, {5, 2, 5, 10}, {12, 3, 10, 15}};
    for (const auto& c : cases) {
        ds::setfirsttimewindow(c.t0);
        EXPECT_EQ(ds::itime, c.itime) << c.t0;
        EXPECT_EQ(ds::itimefirst, c.itime);
        EXPECT_EQ(ds::tleft, c.tleft);
        EXPECT_EQ(ds::tright, c.tright);
    }
}

TEST_F(Windows, FirstWindowGivesCouplingTimesAndTargets) {
    start(1, 5.0, 0.0, {20});
    send_reals(peer[1], {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6});
    ds::selfcouplerdsreceive();
    // A line inside (0, 5]: its ends are the coupling times; the series starts at 0 with its first value.
    EXPECT_EQ(times(ds::qdown(1)), (std::vector<double>{0, 1, 5}));
    EXPECT_EQ(values(ds::qdown(1)), (std::vector<double>{1, 1, 5}));
    EXPECT_EQ(targets(), (std::vector<double>{1, 5, 20}));
    EXPECT_EQ(vr_data::ntloop_target, 1);
    EXPECT_EQ(times(ds::qup(1)), (std::vector<double>{5, 6}));  // the brackets of the next window
    EXPECT_EQ(ds::itime, 2);
    EXPECT_EQ(ds::tleft, 5);
    EXPECT_EQ(ds::tright, 10);

    // The queue reaches exactly the end of the coming step: nothing is read or trimmed.
    send_reals(peer[1], {7, 7, 8, 8, 11, 11});
    vr_data::cur_time = 1, vr_data::delta = 4;
    ds::selfcouplerdsreceive();
    EXPECT_EQ(times(ds::qdown(1)), (std::vector<double>{0, 1, 5}));
    EXPECT_EQ(ds::itime, 2);
    // One step further: the pairs before the current time go, and the next window comes in.
    vr_data::cur_time = 5, vr_data::delta = 1;
    ds::selfcouplerdsreceive();
    EXPECT_EQ(times(ds::qdown(1)), (std::vector<double>{1, 5, 6, 8}));
    EXPECT_EQ(ds::iguess, 0);
    EXPECT_EQ(targets(), (std::vector<double>{1, 5, 6, 8, 20}));
    EXPECT_EQ(ds::itime, 3);
}

// An upstream stepping shorter than the downstream: every window the coming step reaches into
// is taken before the step. A run of fixed steps heads for the first coupling time; an adaptive
// run whose coupling time folded onto a later target time takes the windows up to that target.
TEST_F(Windows, AStepLongerThanTheWindowsTakesEveryWindowItNeeds) {
    const struct {
        bool adaptive;
        double target, tol, delta;
        double reach;  // the step's end, then, and the data must get there
        int itime;
        std::vector<double> targets;
    } cases[] = {{false, 10.0, 0.0, 10.0, 1.0, 2, {1, 10}}, {true, 1.2, 0.5, 1.2, 1.2, 3, {1.2, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adaptive ? "adaptive steps" : "fixed steps");
        start(1, 1.0, 0.0, {c.target});
        vr_data::tcontrol = c.adaptive;
        vr_data::delta = c.delta;
        ds::timemintol = c.tol;
        // A series with a kink at every pair, so that each is a coupling time.
        for (int k = 1; k <= 12; ++k) send_reals(peer[1], {double(k), double(k % 2)});
        ds::selfcouplerdsreceive();
        EXPECT_EQ(vr_data::delta, c.reach);
        EXPECT_GE(ds::qdown(1).backtime(), c.reach);
        EXPECT_EQ(ds::itime, c.itime);
        EXPECT_EQ(targets(), c.targets);
        // The downstream value at the end of the step is the upstream's there.
        double v = -1;
        int g = 1;
        selfcouplerhelpersmod::interpolate(ds::qdown(1), ds::qdown(1).sz(), c.reach, v, g);
        EXPECT_DOUBLE_EQ(v, c.adaptive ? 0.8 : 1.0);
        TearDown();
        peer.clear();
    }
    vr_data::tcontrol = false;
}

TEST_F(Windows, ARestartedRunBeginsAtItsOwnWindow) {
    start(1, 5.0, 12.0, {30});
    send_reals(peer[1], {13, 2, 14, 3, 16, 4});
    ds::selfcouplerdsreceive();
    EXPECT_EQ(times(ds::qdown(1)), (std::vector<double>{10, 13, 14}));
    EXPECT_EQ(values(ds::qdown(1)), (std::vector<double>{2, 2, 3}));
    EXPECT_EQ(targets(), (std::vector<double>{13, 14, 30}));
    EXPECT_EQ(ds::itime, 4);
    // The downstream step from the start is covered.
    double v = 0;
    int g = 1;
    selfcouplerhelpersmod::interpolate(ds::qdown(1), ds::qdown(1).sz(), 12.0, v, g);
    EXPECT_EQ(v, 2);
}

TEST_F(Windows, EndCommFromOneServerEndsTheReadsOfAll) {
    start(2, 5.0, 0.0, {20});
    send_reals(peer[1], {3, 1, 6, 1});
    send_reals(peer[2], {3, 2, 6, 2});
    ds::selfcouplerdsreceive();
    EXPECT_TRUE(ds::readfromus);
    send_reals(peer[1], {-1, -1});
    send_reals(peer[2], {8, 2, 11, 2});
    vr_data::cur_time = 3;
    ds::selfcouplerdsreceive();
    EXPECT_FALSE(ds::readfromus);
    // The second server is still read to its pair beyond the window, and both get END COMM back;
    // the first, ended at 6, has no flux beyond it.
    EXPECT_EQ(times(ds::qup(2)), (std::vector<double>{8, 11}));
    EXPECT_EQ(times(ds::qdown(1)), (std::vector<double>{0, 3, 6, 8}));
    EXPECT_EQ(values(ds::qdown(1)), (std::vector<double>{1, 1, 1, 0}));
    EXPECT_EQ(values(ds::qdown(2)), (std::vector<double>{2, 2, 2, 2}));
    for (int i : {1, 2}) EXPECT_EQ(reals(recv_upto(peer[i], 16, 1000)), (std::vector<double>{-1, -1})) << i;
    EXPECT_EQ(ds::itime, 3);
    // No later window reads anything.
    send_reals(peer[2], {12, 2, 16, 2});
    vr_data::cur_time = 10, vr_data::delta = 5;
    ds::selfcouplerdsreceive();
    EXPECT_EQ(ds::itime, 3);
    EXPECT_EQ(times(ds::qup(2)), (std::vector<double>{8, 11}));

    // A step past the first server's end: its condition is off, the second still fed.
    downstream_model();
    bc_data::nbc = 2;
    bc_data::bc_time.deallocate(), bc_data::bc_time.allocate(2, 2);
    bc_data::bc_val.deallocate(), bc_data::bc_val.allocate(2, 2);
    bc_data::bc_nodelist.deallocate(), bc_data::bc_nodelist.allocate(2);
    ds::servers(1).bcindex = 1, ds::servers(2).bcindex = 2;
    vr_data::sim_time = 7;
    ds::selfcouplerdswrite();
    EXPECT_EQ(bc_data::bc_time(1, 1), 6);
    EXPECT_EQ(bc_data::bc_time(2, 1), 6);
    EXPECT_EQ(ds::endwarned(1), 1);
    EXPECT_EQ(ds::endwarned(2), 0);
    EXPECT_EQ(bc_data::bc_time(1, 2), 6);
    EXPECT_EQ(bc_data::bc_time(2, 2), 8);
    EXPECT_EQ(bc_data::bc_val(2, 2), 2);
}

}  // namespace
}  // namespace tnw
