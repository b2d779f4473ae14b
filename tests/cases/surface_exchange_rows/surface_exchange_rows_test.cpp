// The exchange-flux rows of named overland and channel node sets, and the largest water depths of
// the surface nodes, against the run's own fluid balance and depth files.
//
// The model: a variably saturated box of 4 x 3 unit columns and three node sheets (ground at
// z = 2) under a dual-node overland domain, with a dual-node rectangular channel along the row
// y = 0 of the land surface that exchanges with the porous medium through its bed and with the
// overland domain over its banks. The west node column (x = 0) is held at a head of 2.3, above
// the ground, so that water rises out of the soil there into the surface water and the channel;
// elsewhere the water table stands at z = 1. The surface starts dry at x <= 1 and ponded
// 5 cm at x = 2 and 15 cm at x = 3, where the pond soaks into the unsaturated soil; the channel
// starts 10 cm deep. Six steps of 0.1, results after every step.
//
// Node sets (numbers of unknowns, as the exchange arrays are indexed): overland "all" (every
// overland node), "west" (x <= 1) and "east" (x >= 2), which split "all", and "twice" (the east
// nodes listed twice); channel "reach" (every channel node), "head" and "tail" (its two halves).
//
// The same model stopped by its wall-clock budget after its first step and continued ends with
// the uninterrupted run's largest depths; with a set node outside its domain's exchange arrays it
// is refused when read.
//
// Tolerances. A set's row and the balance's exchange columns are sums of the same nodal exchange
// values of the same balance pass, each sum printed to 11 digits: they part by at most 1e-10 of
// the magnitudes summed. The largest depths and the depth files hold the same doubles (the
// unknowns of the converged steps, or the initial heads less the ground): 1e-12 m.
//
// Run alone: ctest -R SurfaceExchangeRows (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kNx = 4, kNy = 3, kSheets = 3, kSteps = 6;
constexpr int kPm = kNx * kNy * kSheets, kOlf = kNx * kNy, kChan = kNx;
// Unknowns: the porous medium, then the overland nodes, then the channel nodes.
constexpr int kOlfFirst = kPm + 1, kChanFirst = kPm + kOlf + 1;
constexpr double kDt = 0.1, kArtesian = 2.3, kTable = 1.0, kChannelDepth = 0.1;
constexpr double kPrinted = 1.0e-10, kDepthTol = 1.0e-12;

// Initial surface water depth at x = 0 .. 3.
double pond(int i) {
    return i == 2 ? 0.05 : (i == 3 ? 0.15 : 0.0);
}

// Overland node k = 1 .. 12 (x fastest) lies at x = (k - 1) mod 4; channel node i at x = i - 1.
int column_of_olf(int k) {
    return (k - 1) % kNx;
}

struct Set {
    const char* name;
    std::vector<int> nodes;
};

std::vector<Set> overland_sets() {
    std::vector<int> all, west, east;
    for (int k = 1; k <= kOlf; ++k) {
        all.push_back(kOlfFirst - 1 + k);
        (column_of_olf(k) <= 1 ? west : east).push_back(kOlfFirst - 1 + k);
    }
    std::vector<int> twice = east;
    twice.insert(twice.end(), east.begin(), east.end());
    return {{"all", all}, {"west", west}, {"east", east}, {"twice", twice}};
}

std::vector<Set> channel_sets() {
    std::vector<int> reach, head, tail;
    for (int i = 1; i <= kChan; ++i) {
        reach.push_back(kChanFirst - 1 + i);
        (i <= kChan / 2 ? head : tail).push_back(kChanFirst - 1 + i);
    }
    return {{"reach", reach}, {"head", head}, {"tail", tail}};
}

void put_sets(rt::Array<vd::exchfluxnodeset>& target, int& count, const std::vector<Set>& sets) {
    count = static_cast<int>(sets.size());
    target.allocate(count);
    for (int s = 1; s <= count; ++s) {
        const Set& from = sets[static_cast<std::size_t>(s - 1)];
        auto& to = target(s);
        to.name = from.name;
        to.nnodes = static_cast<int>(from.nodes.size());
        to.nodes.allocate(to.nnodes);
        for (int k = 1; k <= to.nnodes; ++k) to.nodes(k) = from.nodes[static_cast<std::size_t>(k - 1)];
    }
}

CaseModel surface_box() {
    vd::prefix = "a";
    block_model(kNx, kNy, kSheets);
    unsaturated_zones({3});
    add_overland(1);
    add_channel(1);
    finish_model();
    run_settings();
    vd::relk_xy.fill(0);
    vd::inactive.fill(0);
    vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 0.1;
    van_genuchten(1, 1.0, 2.0, 0.1);
    plain_overland_friction();
    vd::xfrictn(1) = vd::yfrictn(1) = 0.03;

    // One rectangular channel zone, 1 m wide, its bed at the ground, 10 cm of bed of conductivity
    // 0.01 under it, its banks at the ground and a weir coefficient for the flow over them.
    vd::chanzonenum.fill(1);
    vd::chantype.fill(1);
    vd::chanwidth.fill(1.0), vd::chanfrictn.fill(0.03);
    vd::chanincisiondepth.fill(0.0), vd::chanbankheight.fill(0.0);
    vd::chanrillstor.fill(0.0), vd::chanobstructstor.fill(0.0);
    vd::chanstrmbedk.fill(0.01), vd::chanstrmbedthick.fill(0.1), vd::chanweirconstant.fill(0.5);

    vd::steady_state = false;
    fixed_steps(kSteps, kDt, 1);
    vd::delnewt = 1.0e-10, vd::resnewt = 1.0e-10, vd::maxnewt = 60;
    // Matrix capacity: every unknown with its block neighbours and the partners of three domains.
    vd::nja = 40 * vd::hold.size();

    // Hydraulic heads: the held west column, the water table elsewhere, the surface and channel.
    std::vector<int> held;
    for (int n = 1; n <= vd::nn; ++n) {
        const bool west = vd::x(n) == 0.0;
        vd::hold(n) = west ? kArtesian : kTable;
        if (west) held.push_back(n);
    }
    for (int k = 1; k <= vd::nnolf; ++k) {
        const int pm = vd::link_olf2pm(k);
        vd::hold(vd::link_pm2olf(pm)) = vd::z(pm) + pond(static_cast<int>(vd::x(pm)));
    }
    for (int i = 1; i <= vd::channn; ++i) {
        const int pm = vd::chanpmlink(i);
        vd::hold(vd::pmchanlink(pm)) = vd::z(pm) + kChannelDepth;
    }

    put_sets(vd::excholfnodes, vd::excholfnodessize, overland_sets());
    put_sets(vd::exchchannodes, vd::exchchannodessize, channel_sets());

    CaseModel m;
    m.nodesets = {{"artesian", held}};
    m.conditions = {held_condition("artesian", 1, "artesian", kArtesian)};
    return m;
}

// A sum of printed values and the size of what was summed.
struct Sum {
    double sum = 0.0, size = 0.0;
    void add(double v) {
        sum += v;
        size += std::fabs(v);
    }
};

#define EXPECT_PRINTED(a, b, size) EXPECT_NEAR(a, b, kPrinted*((size) + std::fabs(a) + std::fabs(b)))

std::string index_of(int k) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", k);
    return text;
}

struct CaseRun {
    Series balance;
    std::vector<Series> olf, chan;  // in the order of the sets
};

class SurfaceExchangeRows : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        write_case(surface_box);
        use_threads(1);
        const ChildResult r = run_program(TNW_BINARY);
        const std::string lst = dir_->read("ao.lst");
        ASSERT_TRUE(r.exited && r.status == 0)
            << r.out << r.err << lst.substr(lst.size() > 6000 ? lst.size() - 6000 : 0);
        ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;
        run_ = new CaseRun;
        run_->balance = read_series("ao.water_balance.dat");
        for (const Set& s : overland_sets())
            run_->olf.push_back(read_series(std::string("ao.fluid_exchange_olf.") + s.name + ".dat"));
        for (const Set& s : channel_sets())
            run_->chan.push_back(read_series(std::string("ao.fluid_exchange_chan.") + s.name + ".dat"));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete dir_;
        run_ = nullptr, dir_ = nullptr;
    }
    void SetUp() override {
        if (run_ == nullptr) FAIL() << "the run failed";
    }
    static TempDir* dir_;
    static CaseRun* run_;
};
TempDir* SurfaceExchangeRows::dir_ = nullptr;
CaseRun* SurfaceExchangeRows::run_ = nullptr;

// Every step has one row in every set's file, at the balance's time; the overland rows hold the
// exchange between the surface water and the porous medium of the listed nodes split by the
// direction of each node's flux, the channel rows the same for the bed and for the banks.
TEST_F(SurfaceExchangeRows, RowsAreTheBalanceExchangeOfTheListedNodes) {
    const Series& wb = run_->balance;
    ASSERT_EQ(wb.rows.size(), static_cast<std::size_t>(kSteps));
    const auto time = wb.column("Time");
    const auto olf2pm = wb.column("Olf2PM"), pm2olf = wb.column("PM2Olf");
    const auto chan2pm = wb.column("Chan2PM"), pm2chan = wb.column("PM2Chan");
    const auto chan2olf = wb.column("Chan2Olf"), olf2chan = wb.column("Olf2Chan");

    // Overland: set columns Olf2PM, PM2Olf, net; sets all, west, east, twice.
    const std::vector<std::string> olf_names{"Time", "Olf2PM", "PM2Olf", "Net (Olf2PM - abs(PM2Olf))"};
    for (std::size_t s = 0; s < run_->olf.size(); ++s) {
        EXPECT_EQ(run_->olf[s].names, olf_names) << overland_sets()[s].name;
        ASSERT_EQ(run_->olf[s].rows.size(), static_cast<std::size_t>(kSteps)) << overland_sets()[s].name;
    }
    const std::vector<std::string> chan_names{"Time",
                                              "Chan2PM",
                                              "PM2Chan",
                                              "Net (Chan2PM - abs(PM2Chan))",
                                              "Chan2Olf",
                                              "Olf2Chan",
                                              "Net (Chan2Olf - abs(Olf2Chan))"};
    for (std::size_t s = 0; s < run_->chan.size(); ++s) {
        EXPECT_EQ(run_->chan[s].names, chan_names) << channel_sets()[s].name;
        ASSERT_EQ(run_->chan[s].rows.size(), static_cast<std::size_t>(kSteps)) << channel_sets()[s].name;
    }
    const auto& all = run_->olf[0].rows;
    const auto& west = run_->olf[1].rows;
    const auto& east = run_->olf[2].rows;
    const auto& twice = run_->olf[3].rows;
    const auto& reach = run_->chan[0].rows;
    const auto& head = run_->chan[1].rows;
    const auto& tail = run_->chan[2].rows;

    for (int s = 0; s < kSteps; ++s) {
        SCOPED_TRACE("step " + std::to_string(s + 1));
        for (const auto* rows : {&all, &west, &east, &twice, &reach, &head, &tail})
            EXPECT_DOUBLE_EQ((*rows)[s][0], time[s]);

        // The whole domain is the balance's exchange, each direction on its own; the net is their sum.
        EXPECT_PRINTED(all[s][1], olf2pm[s], 0.0);
        EXPECT_PRINTED(all[s][2], pm2olf[s], 0.0);
        for (const auto* rows : {&all, &west, &east, &twice}) {
            const auto& r = (*rows)[s];
            EXPECT_GE(r[1], 0.0);
            EXPECT_LE(r[2], 0.0);
            EXPECT_PRINTED(r[3], r[1] + r[2], std::fabs(r[1]) + std::fabs(r[2]));
        }
        // Each node's flux goes to its own direction: the halves add up to the whole in each one,
        // although the west half both takes water from the soil and gives it.
        for (int c = 1; c <= 2; ++c) {
            Sum halves;
            halves.add(west[s][c]);
            halves.add(east[s][c]);
            EXPECT_PRINTED(halves.sum, all[s][c], halves.size) << "column " << c;
            // A node listed twice counts twice.
            EXPECT_PRINTED(twice[s][c], 2.0 * east[s][c], 0.0) << "column " << c;
        }

        // The channel: its bed and its banks, the two halves adding up to the reach.
        const double balance_chan[] = {0.0, chan2pm[s], pm2chan[s], 0.0, chan2olf[s], olf2chan[s], 0.0};
        for (int c : {1, 2, 4, 5}) {
            EXPECT_PRINTED(reach[s][c], balance_chan[c], 0.0) << "column " << c;
            Sum halves;
            halves.add(head[s][c]);
            halves.add(tail[s][c]);
            EXPECT_PRINTED(halves.sum, reach[s][c], halves.size) << "column " << c;
        }
        for (const auto* rows : {&reach, &head, &tail}) {
            const auto& r = (*rows)[s];
            EXPECT_GE(r[1], 0.0);
            EXPECT_LE(r[2], 0.0);
            EXPECT_GE(r[4], 0.0);
            EXPECT_LE(r[5], 0.0);
            EXPECT_PRINTED(r[3], r[1] + r[2], std::fabs(r[1]) + std::fabs(r[2]));
            EXPECT_PRINTED(r[6], r[4] + r[5], std::fabs(r[4]) + std::fabs(r[5]));
        }
    }
    // The directions follow the water: at the first step the ponds soak into the dry soil of
    // the east half, and the held head lifts water out of the soil into the west half's surface
    // and into the channel's head; the channel loses water through its bed downstream, where
    // the soil is dry, and spills over its banks on to the dry surface at its head.
    EXPECT_GT(east[0][1], 0.0);
    EXPECT_LT(west[0][2], 0.0);
    EXPECT_GT(west[0][1], 0.0);  // some west nodes take water in while others give it
    EXPECT_LT(head[0][2], 0.0);
    EXPECT_GT(tail[0][1], 0.0);
    EXPECT_GT(head[0][4], 0.0);
}

// The largest depth of each surface node after every step is the largest of its initial depth
// and of the depths of the steps so far (every step writes both files).
TEST_F(SurfaceExchangeRows, LargestDepthsAreTheRunningMaximaOfTheDepths) {
    struct Domain {
        const char* depth;
        const char* largest;
        std::vector<double> initial;
    };
    std::vector<double> olf0, chan0(kChan, kChannelDepth);
    for (int k = 1; k <= kOlf; ++k) olf0.push_back(pond(column_of_olf(k)));
    for (const Domain& d : {Domain{"ao.depth_olf.", "ao.max_depth_olf.", olf0},
                            Domain{"ao.depth_chan.", "ao.max_depth_chan.", chan0}}) {
        SCOPED_TRACE(d.depth);
        std::vector<double> running = d.initial;
        bool fell = false, rose = false;  // some node below its largest depth, some above its start
        for (int k = 1; k <= kSteps; ++k) {
            SCOPED_TRACE("output " + std::to_string(k));
            const std::vector<double> depth = read_values(d.depth + index_of(k));
            const std::vector<double> largest = read_values(d.largest + index_of(k));
            ASSERT_EQ(depth.size(), running.size());
            ASSERT_EQ(largest.size(), running.size());
            for (std::size_t n = 0; n < running.size(); ++n) {
                running[n] = std::max(running[n], depth[n]);
                EXPECT_NEAR(largest[n], running[n], kDepthTol) << "node " << n + 1;
                fell = fell || depth[n] < running[n] - 1.0e-6;
                rose = rose || depth[n] > d.initial[n] + 1.0e-6;
            }
        }
        // The run tells a kept maximum from the current depth and from the initial one.
        EXPECT_TRUE(fell);
        EXPECT_TRUE(rose);
    }
}

// The largest depths go with the restart state: a run stopped by its wall-clock budget after its
// first step and continued by the next start in the same folder ends with the uninterrupted run's
// largest depths, the ponds' initial depths among them (the continued start's heads are lower).
TEST_F(SurfaceExchangeRows, LargestDepthsCarryOverARestart) {
    TempDir dir;
    write_case(surface_box);
    auto control = [&dir](const char* budget, int index) {
        dir.write("parallelindx.dat", std::string("__Number_of_CPU\n           1\n__Writing_Output_Time\n ") +
                                          budget + "\n__Simulation_Restart\n           " +
                                          std::to_string(index) + "\n");
    };
    control("0.0", 1);
    const ChildResult stopped = run_program(TNW_BINARY);
    ASSERT_TRUE(stopped.exited && stopped.status == 0) << stopped.out << stopped.err;
    ASSERT_EQ(read_series("ao.water_balance.dat").rows.size(), 1u);
    control("1.0e30", 2);
    const ChildResult continued = run_program(TNW_BINARY);
    ASSERT_TRUE(continued.exited && continued.status == 0) << continued.out << continued.err;
    ASSERT_NE(continued.out.find("Restarting simulation at restart index ="), std::string::npos)
        << continued.out;
    ASSERT_EQ(read_series("ao.water_balance.dat").rows.size(), static_cast<std::size_t>(kSteps));
    for (const char* stem : {"ao.max_depth_olf.", "ao.max_depth_chan."}) {
        SCOPED_TRACE(stem);
        // The stop writes an output of its own: the continued files are counted on from it.
        const std::vector<std::string> files = files_with_stem(stem);
        ASSERT_EQ(files.size(), static_cast<std::size_t>(kSteps + 1));
        const std::vector<double> whole = read_values((dir_->path() / (stem + index_of(kSteps))).string());
        const std::vector<double> resumed = read_values(files.back());
        ASSERT_EQ(resumed.size(), whole.size());
        ASSERT_FALSE(whole.empty());
        for (std::size_t n = 0; n < whole.size(); ++n)
            EXPECT_NEAR(resumed[n], whole[n], kDepthTol) << "node " << n + 1;
    }
}

// A set node outside the exchange array of its domain (an overland set naming a channel unknown,
// a channel set naming the unknown past the last channel node) is refused when the model is read,
// with the set and the value named, instead of being read out of the array at every step.
TEST(SurfaceExchangeSets, ANodeOutsideTheDomainsExchangeArrayIsRefused) {
    struct Damage {
        bool channel;
        int node;
        const char* message;
    };
    const Damage damages[] = {
        {false, kChanFirst, "Node 2 of overland exchange-flux node set west is 49, outside 1..48"},
        {true, kChanFirst + kChan, "Node 2 of channel exchange-flux node set head is 53, outside 49..52"}};
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.message);
        TempDir dir;
        write_case([d] {
            CaseModel m = surface_box();
            (d.channel ? vd::exchchannodes(2) : vd::excholfnodes(2)).nodes(2) = d.node;
            return m;
        });
        const ChildResult r = run_program(TNW_BINARY);
        const std::string said = r.out + r.err;
        ASSERT_TRUE(r.exited) << "killed by signal " << r.status << "\n" << said;
        EXPECT_EQ(r.status, 1) << said;
        EXPECT_NE(said.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << said;
        EXPECT_NE(said.find(d.message), std::string::npos) << said;
        EXPECT_EQ(said.find("NORMAL EXIT"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace tnw
