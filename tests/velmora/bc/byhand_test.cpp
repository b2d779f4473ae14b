// Conditions checked against values worked out by hand: surface outflow of a segment, the snow
// budget, nodal flux switching, the outlet buffer, reservoir storage limits, tunnel conductance
// and an irrigation season; and the errors of the conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "flowbcfixture.h"
#include "velmora/bc/flowbc_checks.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/fluxnodaloutlet.h"
#include "velmora/bc/irrigation.h"
#include "velmora/bc/reservoirbc.h"
#include "velmora/bc/setbc.h"
#include "velmora/bc/snowmelt.h"
#include "velmora/bc/surfaceoutflow.h"
#include "velmora/bc/tunnel.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

class ByHand : public FlowBcTest {
  protected:
    // Overland unknowns 13..16 on the top sheet of a two-layer block column, one overland element
    // on element 2 with zone 1.
    void overland(const std::vector<BcCondition>& cs) {
        makecolumn(ColumnKind::block, 2);
        overlandontop(0.0);
        xyfrictionsave.allocate(1, 2);
        xyfrictionsave(1, 1) = xyfrictionsave(1, 2) = 0.05;
        grav = 9.81;
        BcFile f;
        f.conditions = cs;
        writebcfileforprefix("run", f);
        read_bc();
        fillsystem(false);
    }
};

TEST_F(ByHand, SurfaceOutflowOfASegment) {
    writesegset("run", "edge", {{2, 9}});  // element 2, segment 9: top nodes 9-10, length 1
    BcCondition zdg = flowcondition("zdg", 21, "edge", 0.0);
    zdg.domain = 4;
    zdg.parameters[0] = 0.01;
    BcCondition cd = flowcondition("cd", 20, "edge", 0.0);
    cd.domain = 4;
    overland({cd, zdg});
    hnew(13) = hnew(14) = 0.5;
    epsilon = 1e-7;
    setbc();
    const double crit = -0.5 * std::sqrt(9.81 * 0.125);
    const double man = -(1.0 * 0.1 / (2 * 0.05)) * std::pow(0.5, 5.0 / 3.0);
    EXPECT_NEAR(qbc_criticaldepth(13), crit, 1e-14);
    EXPECT_NEAR(qbc_criticaldepth(14), crit, 1e-14);
    EXPECT_NEAR(qbc_zerodepthgradient(13), man, 1e-14);
    double out = 0.0;
    fbalbc_criticaldepth(1, out);
    EXPECT_NEAR(out, -std::sqrt(9.81) * std::pow(0.5, 1.5), 1e-13);  // L g^1/2 d^3/2 in total
    fbalbc_zerodepthgradient(2, out);
    EXPECT_NEAR(out, 2 * man, 1e-13);
    // Obstruction at twice the depth halves the flux; a dry node adds nothing.
    obstsh(1) = 1.0;
    hnew(14) = 0.0;
    setbc();
    EXPECT_NEAR(qbc_criticaldepth(13), 0.5 * crit, 1e-14);
    EXPECT_EQ(qbc_criticaldepth(14), 0.0);
}

TEST_F(ByHand, SurfaceOutflowOffTheSurfaceStops) {
    writesegset("run", "low", {{1, 1}});  // element 1 has no overland element
    BcCondition cd = flowcondition("cd", 20, "low", 0.0);
    overland({cd});
    EXPECT_EXIT(setbc(), ::testing::ExitedWithCode(1),
                "Critical depth BC cd must be applied to the surface domain\\.");
}

TEST_F(ByHand, SnowBudgetMeltsAtMostTheSnowPresent) {
    double melt = 0.0, sub = 0.0;
    EXPECT_EQ(snowbudget(0.0, 1.0, 5.0, 0.0, 1.0, 0.1, 1.0, melt, sub), 0.0);
    EXPECT_EQ(melt, 0.0);
    EXPECT_NEAR(snowbudget(0.01, 1.0, 5.0, 0.0, 0.01, 0.1, 1.0, melt, sub), 0.0, 1e-17);
    EXPECT_DOUBLE_EQ(melt, 0.01);  // potential 0.05, capped at the snow present
    EXPECT_DOUBLE_EQ(snowbudget(1.0, 2.0, -1.0, 0.0, 1.0, 0.1, 0.5, melt, sub), 1.0 - 2.0 * 0.2);
    EXPECT_EQ(melt, 0.0);
    EXPECT_DOUBLE_EQ(sub, 0.2);  // sigma / density
}

TEST_F(ByHand, SnowmeltFeedsTheFacesFromTheOldPack) {
    writefaceset("run", "roof", {{2, 2}});
    BcCondition s = flowcondition("snow", 25, "roof", 0.1, 4.0);  // snowfall 0.1, air 4 degrees
    s.parameters[0] = 0.5;                                        // snow density
    s.parameters[1] = 0.2;                                        // melt factor
    s.parameters[3] = 1.0;                                        // threshold
    rho = 1.0;
    snow_depth_old = 0.3;
    build(ColumnKind::block, 2, {s}, false);
    delta = 1.0;
    setbc();
    // Available 0.4; potential melt 0.2 * 3 / 0.5 = 1.2 per time unit, capped at 0.4.
    EXPECT_DOUBLE_EQ(snow_melt, 0.4);
    EXPECT_NEAR(snow_depth, 0.0, 1e-16);
    EXPECT_DOUBLE_EQ(qbc_snowmelt(9), 0.25 * 0.4 * 0.5);
    setbc();  // a second iteration starts from the same old pack
    EXPECT_DOUBLE_EQ(qbc_snowmelt(9), 0.25 * 0.4 * 0.5);
}

TEST_F(ByHand, RainAndSnowmeltLapseRateTurnsRainIntoSnow) {
    writefaceset("run", "roof", {{2, 2}});
    BcCondition s = flowcondition("rs", 27, "roof", 0.01, 1.0);  // precipitation, temperature 1
    s.domain = 4;
    s.parameters[11] = 1.0;   // reference elevation: the face lies 1 above it
    s.parameters[12] = -2.0;  // lapse rate: temperature -1 at the face
    rho = 1000.0;
    snowdensity.allocate(1);
    snowdensity(1) = 250.0;
    snowmeltingconst.allocate(1);
    snowmeltingconst(1) = 1.0;
    sublimationconst.allocate(1);
    sublimationconst(1) = 0.0;
    thresholdtemp.allocate(1);
    thresholdtemp(1) = 0.0;
    initialsnowdepth.allocate(1);
    initialsnowdepth(1) = 0.2;
    overland({s});
    setbc();
    EXPECT_DOUBLE_EQ(qsnowfall(1), 4.0 * 0.01);
    EXPECT_EQ(qliquid(1), 0.0);
    EXPECT_DOUBLE_EQ(snowdepth_old(1), 0.2);  // first use: the initial depth
    EXPECT_DOUBLE_EQ(snowdepth(1), 0.2 + 0.04);
    EXPECT_EQ(qbc_rainsnowmelt(13), 0.0);
    EXPECT_NEAR(delsnowdepth, 0.04 * 0.25, 1e-15);
}

TEST_F(ByHand, NodalFluxSwitchesOnTheOldHead) {
    writenodeset("run", "two", {5, 6});
    BcCondition p = flowcondition("pump", 11, "two", -2.0);
    p.parameters[2] = 1.0;  // extraction off below 1
    p.parameters[3] = 3.0;  // extraction on above 3
    p.parameters[4] = -10.0;
    p.parameters[5] = -9.0;  // no reduction
    hydhead = true;
    build(ColumnKind::block, 2, {p}, true);
    struct Step {
        double oldhead;
        bool flagafter;
        double flux;
    };
    // Starts on: pumps in the band, stops below 1, stays off in the band, on again above 3.
    const Step steps[] = {
        {2.0, true, -2.0}, {0.5, false, 0.0}, {2.0, false, 0.0}, {3.5, true, -2.0}, {2.0, true, -2.0}};
    for (const auto& s : steps) {
        hold(5) = hold(6) = s.oldhead;
        setbc();
        EXPECT_EQ(bc_data::head_falling(1) != 0, s.flagafter) << s.oldhead;
        EXPECT_DOUBLE_EQ(qbc_fluxnodal(5), s.flux) << s.oldhead;
    }
    EXPECT_DOUBLE_EQ(nodalfluxreduction(0.0, 1.0, 0.5), 0.5);
    EXPECT_EQ(nodalfluxreduction(0.0, 1.0, 0.0), 0.0);
    EXPECT_EQ(nodalfluxreduction(0.0, 1.0, 1.0 + 1e-12), 1.0);
}

TEST_F(ByHand, OutletFlowIsPutBackThroughItsBuffer) {
    writenodeset("run", "drain", {5});
    writenodeset("run", "back", {9, 10});
    BcCondition d = flowcondition("drain", 15, "drain", 0.0, 3.0);  // at the elevation, conductance 3
    BcCondition o = flowcondition("back", 26, "back", 0.0);
    o.charparam = "drain";
    o.parameters[1] = 1.0;  // buffer delivering at most 1
    hydhead = true;
    build(ColumnKind::block, 2, {d, o}, true);
    delta = 2.0;
    hnew(5) = elev(5) + 1.0;  // outflow 3
    fnoreservoir(2, 1) = 0.0;
    setbc();
    EXPECT_DOUBLE_EQ(qbc_fluxnodaloutlet(9), 0.5);
    EXPECT_DOUBLE_EQ(fnoreservoir(2, 2), 4.0);  // (3 - 1) over a step of 2 stored
    double in = 0.0, out = 0.0;
    fbalbc_fluxnodaloutlet(2, 1, in, out);
    EXPECT_DOUBLE_EQ(in, 3.0 - 2.0);  // what came out less what went into the store
    // Outflow below capacity draws on the store: 0.5 + min(10, 1) / 2.
    fnoreservoir(2, 1) = 10.0;
    hnew(5) = elev(5) + 0.5 / 3.0;
    setbc();
    EXPECT_NEAR(qbc_fluxnodaloutlet(9) + qbc_fluxnodaloutlet(10), 1.0, 1e-14);
    EXPECT_NEAR(fnoreservoir(2, 2), 9.0, 1e-14);
}

TEST_F(ByHand, ReservoirStaysBetweenItsLimitsOverSeveralSteps) {
    writenodeset("run", "n5", {5});
    BcCondition r = flowcondition("res", 28, "n5", -5.0);  // release 5 per time unit
    r.parameters[4] = -10.0;
    r.parameters[5] = -9.0;
    r.parameters[6] = 10.0;  // initial storage
    r.parameters[7] = 12.0;  // maximum
    r.parameters[8] = 4.0;   // minimum
    build(ColumnKind::block, 2, {r}, true);
    delta = 2.0;
    const double gb5 = gb(5);
    setbc();
    EXPECT_DOUBLE_EQ(gb(5) - gb5, 3.0);  // limited to (10 - 4) / 2
    double in = 0.0, out = 0.0;
    fbalbc_reservoir(1, 1, in, out);
    fbalbc_reservoir(1, 1, in, out);  // a second balance does not advance the store again
    EXPECT_DOUBLE_EQ(reservoir_storage(1), 4.0);
    EXPECT_DOUBLE_EQ(reservoir_storage_old(1), 10.0);
    commit_reservoir_storage();
    EXPECT_DOUBLE_EQ(reservoir_storage_old(1), 4.0);
    fillsystem(true);
    setbc();
    EXPECT_EQ(qbc_reservoir(5), 0.0);  // empty down to the minimum
    // Taking 5 with room 2 in a step of 1, no reduction at this pressure head.
    bc_data::bc_val(1, 1) = bc_data::bc_val(2, 1) = 5.0;
    reservoir_storage_old(1) = 10.0;
    delta = 1.0;
    setbc();
    EXPECT_DOUBLE_EQ(qbc_reservoir(5), -2.0);
    fbalbc_reservoir(1, 1, in, out);
    commit_reservoir_storage();
    EXPECT_DOUBLE_EQ(reservoir_storage_old(1), 12.0);
    setbc();
    EXPECT_EQ(qbc_reservoir(5), 0.0);
}

TEST_F(ByHand, TunnelShellConductivity) {
    const double none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double keff = 0.0;
    edz_grout_rock(none, 0.5, 4.0, 2.0, keff);
    EXPECT_DOUBLE_EQ(keff, 2.0);
    // Damaged zone 0.5 thick at 10 times the rock, grout 1 thick with conductivity 0.1 where the
    // rock is at least 1: the radii 0.5, 1, 2 and 4 in series.
    const double shells[8] = {2, 0.5, 10.0, 0, 1, 1.0, 1.0, 0.1};
    edz_grout_rock(shells, 0.5, 4.0, 2.0, keff);
    const double want = std::log(8.0) / (std::log(2.0) / 2.0 + std::log(2.0) / 20.0 + std::log(2.0) / 0.1);
    EXPECT_NEAR(keff, want, 1e-14);
}

TEST_F(ByHand, TunnelTakesWaterAboveItsLevel) {
    writesegset("run", "tun", {{1, 1}});  // element 1, edge 1-2 along x
    BcCondition t = flowcondition("tun", 36, "tun", 0.0, 0.1);
    hydhead = true;
    build(ColumnKind::block, 2, {t}, true);
    hnew(1) = 0.5;   // above the level 0 of node 1
    hnew(2) = -0.5;  // below it at node 2
    // Along x the outer radius is the mean of the y and z extents of the element, (0 + 1) / 2.
    const double d = std::max(2.0 * std::log(0.5 / 0.1) - std::numbers::pi, 1e-6);
    const double c = 0.25 * 2.0 * std::numbers::pi * 1.0 * 1.0 / d;
    const double r1 = diag(1);
    const double gb1 = gb(1);
    setbc();
    EXPECT_EQ(tunnel_nodeactive(1), 1);
    EXPECT_EQ(tunnel_nodeactive(2), 0);
    EXPECT_NEAR(qbc_tunnel(1), -c * 0.5, 1e-12);
    EXPECT_NEAR(diag(1) - r1, c, 1e-12);
    EXPECT_NEAR(gb(1) - gb1, 0.0, 1e-12);  // C times the level 0
    EXPECT_EQ(qbc_tunnel(2), 0.0);
    double out = 0.0;
    fbalbc_tunnel(1, 1, out);
    EXPECT_NEAR(out, -c * 0.5, 1e-12);
}

TEST_F(ByHand, IrrigationEventOverASeason) {
    writefaceset("run", "field", {{2, 2}});
    BcCondition irr = flowcondition("irr", 37, "field", 0.0);
    irr.parameters[0] = 9.0;   // control unknown
    irr.parameters[1] = -0.5;  // trigger
    irr.parameters[3] = 2.0;   // duration
    irr.parameters[4] = 10.0;  // interval
    irr.onoff.init();
    irr.onoff.push(100.0, 200.0);
    irr.pq = {{0.0, 0.0}, {-1.0, 10.0}, {-2.0, 20.0}};
    irr.times = {0.0, 1000.0};
    build(ColumnKind::block, 2, {irr}, false);
    double depth = -1.0;
    getirrigationwaterdepth(1, -1.5, depth);
    EXPECT_DOUBLE_EQ(depth, 15.0);
    getirrigationwaterdepth(1, -3.0, depth);
    EXPECT_DOUBLE_EQ(depth, 20.0);
    getirrigationwaterdepth(1, 0.5, depth);
    EXPECT_EQ(depth, 0.0);
    nts = 3;
    target_time.allocate(3);
    target_time(1) = 118.6;
    target_time(2) = 119.6;
    target_time(3) = 120.6;
    ntloop_target = 2;
    at_target_time = true;
    delta = 1.0;
    sim_time = 119.6;  // n = round(1.96) = 2: scheduled at 120, 0.9 >= 0.4
    hnew(9) = -1.5;
    setbc();
    EXPECT_EQ(bc_data::bc_parameters(6, 1), 1.0);
    EXPECT_DOUBLE_EQ(bc_data::bc_parameters(3, 1), 15.0);
    EXPECT_DOUBLE_EQ(qbc_irrigation(9), 0.25 * 15.0 / 2.0);
    sim_time = 121.0;  // runs until 121.6 whatever the control value
    at_target_time = false;
    hnew(9) = 0.0;
    setbc();
    EXPECT_DOUBLE_EQ(qbc_irrigation(9), 0.25 * 7.5);
    sim_time = 122.0;  // over: reset, no new event off a target time
    setbc();
    EXPECT_EQ(bc_data::bc_parameters(6, 1), 0.0);
    EXPECT_EQ(qbc_irrigation(9), 0.0);
    // A step of 0.1 at 119.6 is too far from the scheduled time.
    sim_time = 119.6;
    at_target_time = true;
    hnew(9) = -1.5;
    delta = 0.1;
    setbc();
    EXPECT_EQ(bc_data::bc_parameters(6, 1), 0.0);
}

struct ErrorCase {
    const char* what;
    std::function<void()> run;
    const char* message;
};

class ConditionErrors : public FlowBcTest {};

TEST_F(ConditionErrors, StopWithTheirTexts) {
    auto readone = [this](BcCondition c, std::vector<std::pair<int, int>> faces = {}) {
        writenodeset("run", "two", {5, 6});
        writefaceset("run", "roof", {{2, 2}});
        writesegset("run", "tun", {{1, 5}});
        build(ColumnKind::block, 2, {c}, true);
        (void)faces;
    };
    // The same on a column with an overland element on its top element (2) only.
    auto readsurface = [](BcCondition c) {
        writenodeset("run", "n11", {11});
        writefaceset("run", "low", {{1, 2}});
        makecolumn(ColumnKind::block, 2);
        overlandontop(0.0);
        BcFile f;
        f.conditions = {c};
        writebcfileforprefix("run", f);
        read_bc();
    };
    const ErrorCase cases[] = {
        {"reservoir",
         [&] {
             readone(flowcondition("r", 28, "two", 1.0));
             setbc();
         },
         "Reservoir BC must be defined at a single node\\."},
        {"stage discharge",
         [&] {
             readone(flowcondition("sd", 33, "two", 1.0));
             setbc();
         },
         "Unknown stage-discharge relation for flux nodal by pressure boundary condition"},
        {"outlet",
         [&] {
             BcCondition o = flowcondition("back", 26, "two", 0.0);
             o.charparam = "back";
             readone(o);
             setbc();
         },
         "Flux nodal from outlet BC: back does not support outlet BC: back"},
        {"tunnel off the block mesh",
         [&] {
             readone(flowcondition("t", 36, "tun", 0.0, 0.1));
             nln = 6;
             setbc();
         },
         "Tunnel BC: t only supports hexahedral block element meshes\\."},
        {"free drainage off the porous medium",
         [&] {
             BcCondition f = flowcondition("fd", 13, "roof", 0.0);
             f.domain = 2;
             readone(f);
         },
         "fd"},
        {"transfer with parameter 2 of 0", [&] { readone(flowcondition("ft", 17, "roof", 0.0)); },
         "Fluid transfer BC ft: parameter 2 of a fluid transfer must not be 0\\."},
        {"negative slope",
         [&] {
             BcCondition z = flowcondition("zz", 21, "tun", 0.0);
             z.parameters[0] = -1.0;
             readone(z);
         },
         "zz: the water-surface slope"},
        {"tunnel option",
         [&] {
             BcCondition t = flowcondition("t3", 36, "tun", 0.0, 0.1);
             t.parameters[0] = 3.0;
             readone(t);
         },
         "t3: damaged-zone and grout options"},
        {"irrigation duration",
         [&] {
             BcCondition i = flowcondition("irr", 37, "roof", 0.0);
             i.parameters[0] = 1.0;
             readone(i);
         },
         "irr: the irrigation duration"},
        {"irrigation control unknown",
         [&] {
             BcCondition i = flowcondition("irr2", 37, "roof", 0.0);
             i.parameters[0] = 99.0;
             i.parameters[3] = 1.0;
             readone(i);
         },
         "irr2: the control unknown"},
        {"irrigation control unknown beyond the integers",
         [&] {
             BcCondition i = flowcondition("irr4", 37, "roof", 0.0);
             i.parameters[0] = 1e300;
             i.parameters[3] = 1.0;
             readone(i);
         },
         "irr4: parameter 1 is .*, not a whole number of the integer range\\."},
        {"stage table",
         [&] {
             BcCondition s = flowcondition("sd2", 33, "two", 0.0);
             s.stagedischargetype = 2;
             s.pq = {{1.0, 0.0}, {1.0, 2.0}};
             readone(s);
         },
         "sd2: the stages of the stage-discharge table must increase\\."},
        {"irrigation table",
         [&] {
             BcCondition i = flowcondition("irr3", 37, "roof", 0.0);
             i.parameters[0] = 9.0;
             i.parameters[3] = 1.0;
             i.pq = {{0.0, 0.0}, {1.0, 10.0}};
             readone(i);
         },
         "irr3: the control values of the depth table must decrease\\."},
        {"tunnel radius at the outer radius",
         [&] {
             readone(flowcondition("tr", 36, "tun", 0.0, 1.0));
             setbc();
         },
         "Tunnel BC: tr segment 1: the tunnel radius must be positive and below the outer radius\\."},
        {"rain and snowmelt off the surface",
         [&] {
             BcCondition r = flowcondition("rs", 27, "low", 0.01, 1.0);
             readsurface(r);
         },
         "rs: face 1 has no overland element on top\\."},
        {"surface critical depth at a node ending no element",
         [&] {
             BcCondition c = flowcondition("cdc", 23, "n11", 0.0);
             c.domain = 4;
             readsurface(c);
         },
         "cdc: node 11 ends no element of its domain\\."},
        {"constrained panel ending when it starts",
         [&] {
             readone(flowcondition("h", 1, "two", 1.0));
             num_ffch_faces = 1;
             npanel_ffch.allocate(1);
             npanel_ffch(1) = 1;
             ton_ffch.allocate(1, 1);
             toff_ffch.allocate(1, 1);
             ton_ffch(1, 1) = toff_ffch(1, 1) = 3.0;
             checkflowbcinputs();
         },
         "Constrained specified flux face 1: panel 1 ends when it starts\\."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
}  // namespace tnw::testing

namespace tnw::testing {
namespace {

TEST_F(ByHand, ReservoirWithSpillwayTakesTheHydrographFlowBelowCapacity) {
    writenodeset("run", "n9", {9});
    BcCondition r = flowcondition("spill", 39, "n9", 0.0);
    r.domain = 4;
    r.parameters[4] = -10.0;
    r.parameters[5] = -9.0;  // no reduction
    r.parameters[6] = 5.0;   // initial storage
    r.parameters[7] = 1.0;   // hydrograph 1
    r.reservoir.floodstorage = 1e6;
    nnlist_hyd.allocate(1);
    nnlist_hyd(1) = 1;
    hydlist.allocate(1, 1);
    hydlist(1, 1) = 13;
    a_olf_flux.allocate(16);
    a_olf_flux.fill(0.0);
    a_olf_flux(13) = 2.0;
    overland({r});
    cur_time = 4.0;
    sim_time = 5.0;
    delta = 1.0;
    const double gb13 = gb(13);
    setbc();
    EXPECT_NEAR(gb(13) - gb13, -2.0, 1e-12);  // the collected inflow leaves the model, nothing returns
    double in = 1.0, out = 1.0;
    fbalbc_reservoirspillway(1, in, out);
    EXPECT_EQ(in, 0.0);
    EXPECT_NEAR(resspilldata(1).storage_end, 7.0, 1e-9);
    EXPECT_EQ(resspilldata(1).chanhead, -9999.0);
    EXPECT_EQ(resspilldata(1).elevation, -9999.0);
}

}  // namespace
}  // namespace tnw::testing
