// Boundary fluxes of the interpreter: a row per condition kind on a column read from a written
// condition file, the dispatch by domain, equation and type, and the balance report lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/etbcfixture.h"
#include "velmora/bc/flowbcfixture.h"
#include "velmora/bc/tunnel.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/flow_interpreter/tnw_routines.h"

namespace tnw::testing {
namespace {

using namespace tnw_routines;
using interface_flow_model_mod::model_components;
namespace vd = vr_data;

// Interface domains of the column built by the fixture: the porous medium alone.
class InterpBc : public FlowBcTest {
  protected:
    void SetUp() override {
        FlowBcTest::SetUp();
        using namespace vr_data;
        // These switches are globals that keep their values between tests, so they are set again
        // here to leave the porous medium as the one domain.
        dual_continuum = fractures = channelsexist = wellsexist = tilesexist = false;
        tetra = false;
        numwallnodepm = 0;
        wallnodeendpm = -1;
        usewallleakage = cutoffwallpm = false;
    }
    model_components domains() {
        // Sized by the element count, so this helper has to run after build. get_model_details_tnw
        // then fills the domains from the globals and also checks the conditions, which is where
        // the input error tests expect the stop.
        vd::iprop_dual.allocate(vd::ne);
        vd::pm_s = 1;
        model_components m;
        get_model_details_tnw(m);
        return m;
    }
    // Flux recorded for condition c at unknowns 9..12 (the column's top sheet).
    static std::vector<double> top(const model_components& m, int c) {
        std::vector<double> v;
        for (int u = 9; u <= 12; ++u) v.push_back(m.domains(1).getbcflux(u, c));
        return v;
    }
};

// Each case checks one condition twice: the flux get_flux_bc records at the four top unknowns, and
// the inflow and outflow totals of the balance routine for that type. Inflow is positive and
// outflow negative, so the four nodal values add up to qin + qout; held heads of 1, -2, 0 and 3
// give 4 and -2.
TEST_F(InterpBc, FaceAndNodeConditionsRowByRow) {
    using V = std::vector<double>;
    struct Case {
        const char* what;
        BcCondition c;
        std::function<void()> prepare;
        V want;
        double qin, qout;
    };
    // The set file is written while the case table is being made, so the set a condition names is
    // already there when build runs.
    auto face = [](int type, double v) {
        writefaceset("run", "roof", {{2, 2}});
        return flowcondition("c", type, "roof", v);
    };
    auto nodes = [](int type, double v, double v2 = 0.0) {
        writenodeset("run", "top", {9, 10, 11, 12});
        return flowcondition("c", type, "top", v, v2);
    };
    // The allocation waits until prepare runs because nunk belongs to the column that build has
    // just made. The array is captured by reference, as it is a global, but the values by copy,
    // since the parameter q is gone by then.
    auto perunknown = [](rt::Array<double>& a, V q) {
        return [&a, q] {
            a.allocate(vd::nunk);
            for (int k = 0; k < 4; ++k) a(9 + k) = q[static_cast<std::size_t>(k)];
        };
    };
    BcCondition irrigation = face(37, 0.0);
    irrigation.parameters[0] = 1.0;   // control unknown
    irrigation.parameters[2] = 0.05;  // depth
    irrigation.parameters[3] = 2.0;   // duration
    irrigation.parameters[5] = 1.0;   // under way
    // The flux of 2 totals 2 over the face, 0.5 at each of its four nodes. A first-type node drops
    // its share without passing it on, leaving 1.5. The irrigation depth of 0.05 over a duration
    // of 2 gives a rate of 0.025, or 0.00625 a node. Negative rain counts as neither inflow nor
    // outflow.
    const Case cases[] = {
        {"flux over the true area", face(10, 2.0), [] {}, {0.5, 0.5, 0.5, 0.5}, 2.0, 0.0},
        {"first-type node skipped", face(10, 2.0), [] { vd::ic(9) = 1; }, {0.0, 0.5, 0.5, 0.5}, 1.5, 0.0},
        {"rain", face(12, -1.0), [] {}, {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0},
        {"irrigation under way", irrigation, [] {}, {0.00625, 0.00625, 0.00625, 0.00625}, 0.025, 0.0},
        {"held heads",
         nodes(1, 0.0),
         perunknown(vd::qbc_head, {1.0, -2.0, 0.0, 3.0}),
         {1.0, -2.0, 0.0, 3.0},
         4.0,
         -2.0},
        {"seepage outflow only",
         nodes(4, 0.0),
         perunknown(vd::qbc_seepage, {-1.0, 2.0, 0.0, -3.0}),
         {-1.0, 0.0, 0.0, -3.0},
         0.0,
         -4.0},
        {"seepage nodes",
         nodes(16, 0.0),
         perunknown(vd::qbc_seepagenode, {-1.0, 2.0, 0.0, -3.0}),
         {-1.0, 2.0, 0.0, -3.0},
         2.0,
         -4.0},
        {"flux from another run",
         nodes(30, 0.0),
         perunknown(vd::qbc_fluxtnw, {0.5, -0.5, 0.0, 1.0}),
         {0.5, -0.5, 0.0, 1.0},
         1.5,
         -0.5},
        // Target 1 below every head: explicit zeros.
        {"makeup water satisfied", nodes(31, -5.0, 3.0), [] {}, {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0},
        // Drain level far above the heads: no flow, never inflow.
        {"drain above the heads", nodes(15, 5.0, 3.0), [] {}, {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: build makes the column and its unknowns, prepare then changes the
        // globals sized by it, and the domains and fluxes are taken from that state.
        build(ColumnKind::block, 2, {c.c}, true);
        c.prepare();
        model_components m = domains();
        // Starting at -1 shows that the balance routine sets both totals itself; with a start of
        // 0, an untouched total would pass in the cases that expect 0.
        double qin = -1.0, qout = -1.0;
        get_flux_bc(1, m);
        const V got = top(m, 1);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-15) << "node " << 9 + k;
        switch (c.c.type) {
            case 10:
                flowbcflux(1, 1, qin, qout);
                break;
            case 12:
                flowbcrain(1, 1, qin, qout);
                break;
            case 37:
                flowbcirrigationondemand(1, qin, qout);
                break;
            case 1:
                flowbcspecifiedhead(1, qin, qout);
                break;
            case 4:
                flowbcseepage(1, qin, qout);
                break;
            case 16:
                flowbcseepagenode(1, qin, qout);
                break;
            case 30:
                flowbcfluxtnw(1, qin, qout);
                break;
            case 31:
                flowbcmakeupwater(1, 1, qin, qout);
                break;
            case 15:
                flowbcsimpledrain(1, 1, qin, qout);
                break;
        }
        EXPECT_NEAR(qin, c.qin, 1e-15);
        EXPECT_NEAR(qout, c.qout, 1e-15);
    }
}

TEST_F(InterpBc, RiverStageBelowZeroIsTheNodeElevation) {
    writenodeset("run", "top", {9, 10, 11, 12});
    // The stage of -1 is replaced by each node's own elevation, and the factor 2 multiplies the
    // head difference. A head 0.5 above the node would give -1, an outflow.
    build(ColumnKind::block, 2, {flowcondition("river", 14, "top", -1.0, 2.0)}, true);
    model_components m = domains();
    get_flux_bc(1, m);
    for (int u = 9; u <= 12; ++u)
        EXPECT_DOUBLE_EQ(m.domains(1).getbcflux(u, 1), -2.0 * (vd::hnew(u) - vd::elev(u)));
}

// The outlet's outflow of -6 at three held nodes goes to the three nodes of the condition, 2 each.
TEST_F(InterpBc, OutletOutflowSharedOverTheNodes) {
    writenodeset("run", "out", {1, 2, 3});
    writenodeset("run", "top", {9, 10, 11});
    BcCondition outlet = flowcondition("outlet", 1, "out", 0.0);
    BcCondition back = flowcondition("back", 26, "top", 0.0);
    // The second condition finds its source by the name of the first, whose held-head fluxes it
    // returns to the column.
    back.charparam = "outlet";
    build(ColumnKind::block, 2, {outlet, back}, true);
    vd::qbc_head.allocate(vd::nunk);
    // Three nodes at -2 make the outflow of 6. The sign turns on return, so the balance routine
    // reports it as inflow.
    for (int u = 1; u <= 3; ++u) vd::qbc_head(u) = -2.0;
    model_components m = domains();
    get_flux_bc(1, m);
    for (int u = 9; u <= 11; ++u) EXPECT_DOUBLE_EQ(m.domains(1).getbcflux(u, 2), 2.0);
    // Node 12 lies in the top sheet but outside the set, so it gets no share.
    EXPECT_EQ(m.domains(1).getbcflux(12, 2), 0.0);
    double qin = 0.0, qout = 0.0;
    flowbcfluxnodaloutlet(2, 1, qin, qout);
    EXPECT_DOUBLE_EQ(qin, 6.0);
    EXPECT_EQ(qout, 0.0);
}

TEST_F(InterpBc, TunnelDrainsOnlyAboveItsLevel) {
    writesegset("run", "tun", {{1, 1}});  // element 1, edge 1-2 along x
    build(ColumnKind::block, 2, {flowcondition("tun", 36, "tun", 0.0, 0.1)}, true);
    vd::hnew(1) = 0.5;   // above the level 0 of node 1
    vd::hnew(2) = -0.5;  // below it at node 2
    model_components m = domains();
    get_flux_bc(1, m);
    // The expected flux is taken from fbalbc_tunnel instead of a hand value. The check that it is
    // below zero comes first, as the comparisons after it would also hold if no water drained at
    // all.
    double applied = 0.0;
    fbalbc_tunnel(1, 1, applied);
    ASSERT_LT(applied, 0.0);
    EXPECT_DOUBLE_EQ(m.domains(1).getbcflux(1, 1), applied);
    EXPECT_EQ(m.domains(1).getbcflux(2, 1), 0.0);
    double qin = -1.0, qout = 0.0;
    flowbctunnel(1, 1, qin, qout);
    EXPECT_EQ(qin, 0.0);
    EXPECT_DOUBLE_EQ(qout, applied);
}

TEST_F(InterpBc, DispatchByDomainEquationAndType) {
    writefaceset("run", "roof", {{2, 2}});
    BcCondition transport = flowcondition("t", 10, "roof", 2.0);
    // The type and face alone would give 0.5 a node, as in the flux case; a condition of another
    // equation must leave the flow fluxes at zero.
    transport.equation = 2;
    BcCondition pet = flowcondition("pet", 22, "roof", 1.0);
    build(ColumnKind::block, 2, {transport}, true);
    model_components m = domains();
    get_flux_bc(1, m);
    EXPECT_EQ(top(m, 1), std::vector<double>(4, 0.0));
    build(ColumnKind::block, 2, {transport, pet}, true);
    // Potential evapotranspiration belongs to the porous medium and overland flow whatever its
    // domain; other conditions to their own domain only.
    rt::Array<bool> used;
    for (int code = 1; code <= 7; ++code) {
        bccolumnsofdomain(code, used);
        EXPECT_FALSE(used(1)) << code;
        EXPECT_EQ(used(2), code == 1 || code == 4) << code;
    }
    // The tables are changed in place without a new build, since bccolumnsofdomain reads them at
    // each call. As a flow condition of domain 3, the same column now belongs to code 3 and to no
    // other.
    bc_data::bc_equation(1) = 1;
    bc_data::bc_domain(1) = 3;
    for (int code = 1; code <= 7; ++code) {
        bccolumnsofdomain(code, used);
        EXPECT_EQ(used(1), code == 3) << code;
    }
}

TEST_F(InterpBc, ConditionWithoutFluxRoutineStopsOnlyWhenActive) {
    writenodeset("run", "n", {9});
    build(ColumnKind::block, 2, {flowcondition("zdg", 24, "n", 0.0)}, true);
    model_components m = domains();
    // Outside its time range the condition is passed over before its type matters, so this call
    // has to return. At time 5 the same call reaches the type and stops.
    vd::sim_time = 20.0;  // after the condition's last time
    get_flux_bc(1, m);
    vd::sim_time = 5.0;
    EXPECT_EXIT(get_flux_bc(1, m), ::testing::ExitedWithCode(1),
                "zdg of type Channel zero-depth gradient \\(code 24\\) has no flux pass");
}

TEST_F(InterpBc, FirstPassInputErrors) {
    writenodeset("run", "top", {9, 10, 11});
    writenodeset("run", "out", {1});
    BcCondition back = flowcondition("back", 26, "top", 0.0);
    back.charparam = "outlet";
    build(ColumnKind::block, 2, {flowcondition("outlet", 1, "out", 0.0), back}, true);
    // Parameter 1 of the second condition holds the number of its outlet condition. With two
    // conditions in the model, 4 points to none of them, and the stop comes while the domains are
    // set up, before any flux pass.
    bc_data::bc_parameters(1, 2) = 4.0;
    EXPECT_EXIT(domains(), ::testing::ExitedWithCode(1),
                "Flux nodal from outlet BC back: outlet condition 4");
    writefaceset("run", "roof", {{2, 2}});
    build(ColumnKind::block, 2, {flowcondition("snow", 27, "roof", 1.0, 2.0)}, true);
    // The element map is allocated but not filled, so the land face finds no overland element to
    // take its snowmelt.
    vd::ipm_olf_elem_map.allocate(vd::ne);
    EXPECT_EXIT(domains(), ::testing::ExitedWithCode(1),
                "Rain and snowmelt BC snow: face 1 has no overland element");
}

// ---- balance report ----

std::string readfile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(InterpBc, BalanceReportLines) {
    // With no conditions, the report rests on the two neighbor fluxes set below.
    build(ColumnKind::block, 1, {}, true);
    model_components m = domains();
    // One call links both directions, as the flux from 2 to 1 is stored as well. Node 1 then has
    // the error 0.000012345 and node 2 has -0.5, which are the largest and smallest; their sum is
    // -0.499987655.
    m.domains(1).setneighbor(1, 2);
    m.domains(1).updateneighborflux(1, 2, 0.000012345);
    m.domains(1).updateneighborflux(2, 1, -0.5);
    vd::ilst = newfileunitmod::getunit();
    rt::open(vd::ilst, "check.lst");
    ::testing::internal::CaptureStdout();
    check_model_fluid_balance_tnw(m);
    // The report goes through the runtime's own output unit, so it is flushed before the captured
    // text is taken. The listing file is likewise closed before it is read back.
    rt::flush(rt::stdout_unit);
    const std::string out = ::testing::internal::GetCapturedStdout();
    rt::close(vd::ilst);
    const std::string want =
        " Porous medium domain\n"
        " Max error:  1.234500000000000E-005\n"
        " Min error: -5.000000000000000E-001\n"
        " Sum error: -4.999876550000000E-001\n"
        " Full Model\n"
        " Sum error: -4.999876550000000E-001\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(readfile("check.lst"), want);
}

// ---- potential evapotranspiration ----

// The fixture's column with its evapotranspiration zone on the top element; the hand fluxes at
// each top-face position are those of the condition's own tests: F = 0.7, root shares 0.6 and 0.4
// at f2 = 1 and 1/6, evaporation share 1 at the top, nodal area 0.25.
class InterpPet : public EtBcTest {
  protected:
    // The column with the condition on its land face and no other domain but the overland flow
    // (when surface is set).
    void petcolumn(double pet, bool surface) {
        writefaceset("run", "land", {{3, 2}});
        column({flowcondition("pet", 22, "land", pet)}, surface);
        using namespace vr_data;
        // Set after the column is built, so that these values are the ones in force when the
        // domains are made.
        dual_continuum = fractures = channelsexist = wellsexist = tilesexist = false;
        numwallnodepm = 0;
        wallnodeendpm = -1;
        usewallleakage = cutoffwallpm = false;
        iprop_dual.allocate(ne);
        pm_s = 1;
    }
};

TEST_F(InterpPet, LossesSplitBetweenTheSurfaceAndTheSoil) {
    constexpr double pet = 0.01;
    for (bool surface : {false, true}) {
        SCOPED_TRACE(surface ? "with overland" : "without overland");
        petcolumn(pet, surface);
        using namespace vr_data;
        // Overland unknowns follow those of the porous medium: the top nodes are 13 to 16 and
        // their surface unknowns 17 to 20. This must be set before the domains are made.
        olf_s = nn + 1;
        model_components m;
        get_model_details_tnw(m);
        const int ipm = m.domainmap(interface_flow_model_mod::kind_pm);
        const int iolf = m.domainmap(interface_flow_model_mod::kind_olf);
        ASSERT_EQ(iolf > 0, surface);
        // The relative conductivity splits the evaporation: es takes this share from the surface
        // water and e3 the rest from the soil. Together they stay 0.3 * 0.01 * 0.25 = 0.00075 a
        // node. Without overland flow the share is 0, so the soil gives it all.
        const double krel = surface ? relative_k_olf(0.05, 0.1) : 0.0;
        const double es = 0.3 * krel * pet * 0.25;
        // Transpiration for a node of the top sheet is 0.7 * 0.01 * 0.6 * 0.25 = 0.00105. The
        // sheet below has root share 0.4 and is cut to a sixth, about 0.000117.
        const double t3 = 0.7 * pet * 0.6 * 0.25, t2 = (1.0 / 6.0) * 0.7 * pet * 0.4 * 0.25;
        const double e3 = 0.3 * (1.0 - krel) * pet * 0.25;
        get_flux_bc(ipm, m);
        if (surface) get_flux_bc(iolf, m);
        for (int k = 1; k <= 4; ++k) {
            // The top sheet loses both transpiration and evaporation, the next one transpiration
            // alone, and the third nothing.
            EXPECT_NEAR(m.domains(ipm).getbcflux(12 + k, 1), -(t3 + e3), 1e-15) << k;
            EXPECT_NEAR(m.domains(ipm).getbcflux(8 + k, 1), -t2, 1e-15) << k;
            EXPECT_EQ(m.domains(ipm).getbcflux(4 + k, 1), 0.0) << k;
            if (surface) {
                EXPECT_NEAR(m.domains(iolf).getbcflux(16 + k, 1), -es, 1e-15) << k;
            }
        }
        double qin = -1.0, qout = 0.0;
        flowbcpotentialet(1, 1, interface_flow_model_mod::kind_pm, qin, qout);
        EXPECT_EQ(qin, 0.0);
        EXPECT_NEAR(qout, -4 * (t3 + t2 + e3), 1e-15);
        // Without overland flow es is 0, so this total is expected to vanish there.
        flowbcpotentialet(1, 1, interface_flow_model_mod::kind_olf, qin, qout);
        EXPECT_NEAR(qout, -4 * es, 1e-15);
    }
}

// The overland flow on the porous-medium unknowns, ponded 5 cm at the top nodes: the porous medium
// records every loss, the surface water's too (alone, that of an overland pass; the soil's that of
// a pass of neither).
TEST_F(InterpPet, OverlandOnThePorousMediumKeepsTheSurfaceLossThere) {
    petcolumn(0.01, true);
    using namespace vr_data;
    // Scheme 0 puts the overland flow on the porous-medium unknowns, so it gets no domain of its
    // own and its place in the domain map is 0.
    olf_scheme = 0;
    for (int n = 13; n <= 16; ++n) hnew(n) = 0.05;
    model_components m;
    get_model_details_tnw(m);
    ASSERT_EQ(m.domainmap(interface_flow_model_mod::kind_olf), 0);
    const int ipm = m.domainmap(interface_flow_model_mod::kind_pm);
    get_flux_bc(ipm, m);
    double recorded = 0.0;
    // Summed over every porous-medium node, because with shared unknowns the surface and soil
    // losses can land on the same top nodes.
    for (int u = 1; u <= nn; ++u) recorded += m.domains(ipm).getbcflux(u, 1);
    double qin = 0.0, surface = 0.0, soil = 0.0;
    flowbcpotentialet(1, 1, interface_flow_model_mod::kind_olf, qin, surface);
    // A kind that is neither porous medium nor overland returns the soil loss alone, so the two
    // calls give separate parts that must add up to the recorded flux.
    flowbcpotentialet(1, 1, interface_flow_model_mod::kind_dual, qin, soil);
    // The surface part has to be a real loss, or the sum would hold even if the surface water's
    // share were left out.
    EXPECT_LT(surface, 0.0);
    EXPECT_NEAR(recorded, surface + soil, 1e-15);
    // The scheme is a global, so it is put back for the tests that follow.
    olf_scheme = 1;
}

}  // namespace
}  // namespace tnw::testing
