// The flux conditions: what each adds to the assembled system, its flux arrays and flow records,
// how its diagonal term follows the flux law, and the warning of face fluxes on held nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "flowbcfixture.h"
#include "support/childprocess.h"
#include "velmora/bc/faceflux.h"
#include "velmora/bc/fluxnodal.h"
#include "velmora/bc/riverdrain.h"
#include "velmora/bc/setbc.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

// Position of unknown u in the flow record of condition ibc.
int recordpos(int ibc, int u) {
    for (int k = 1; k <= bc_data::bc_flow(ibc).size(); ++k)
        if (bc_data::bc_flow(ibc).node(k) == u) return k;
    return 0;
}

class FluxBc : public FlowBcTest {};

TEST_F(FluxBc, FaceFluxSharesTheFaceByItsNodeWeights) {
    struct Case {
        ColumnKind kind;
        int type;
        double value;
        double share;  // of one face node
        std::vector<int> nodes;
        std::pair<int, int> face = {2, 2};  // element 2, top face
    };
    const double third = static_cast<double>(1.0f / 3.0f);
    const double slope = std::sqrt(2.0) / 2.0;  // true area of the sloping tetrahedron face
    const Case cases[] = {
        {ColumnKind::block, 10, 2.0, 0.25 * 1.0 * 2.0, {9, 10, 11, 12}},
        {ColumnKind::prism, 10, 2.0, third * 0.5 * 2.0, {7, 8, 9}},
        {ColumnKind::block, 10, -3.0, 0.25 * -3.0, {9, 10, 11, 12}},
        {ColumnKind::block, 12, 2.0, 0.25 * 2.0, {9, 10, 11, 12}},
        {ColumnKind::prism, 12, 2.0, third * 0.5 * 2.0, {7, 8, 9}},
        {ColumnKind::block, 12, -3.0, 0.0, {9, 10, 11, 12}},
        // Tetrahedra: the top triangle of the column, a sloping face inside it (rain on its
        // horizontal projection, flux on its true area) and a vertical side face (no rain).
        {ColumnKind::tetra, 10, 2.0, third * 0.5 * 2.0, {7, 8, 9}, {6, 1}},
        {ColumnKind::tetra, 12, 2.0, third * 0.5 * 2.0, {7, 8, 9}, {6, 1}},
        {ColumnKind::tetra, 10, 2.0, third * slope * 2.0, {6, 7, 8}, {5, 1}},
        {ColumnKind::tetra, 12, 2.0, third * 0.5 * 2.0, {6, 7, 8}, {5, 1}},
        {ColumnKind::tetra, 10, 2.0, third * 0.5 * 2.0, {5, 7, 8}, {5, 2}},
        {ColumnKind::tetra, 12, 2.0, 0.0, {5, 7, 8}, {5, 2}},
    };
    for (bool headform : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE("type " + std::to_string(c.type) + " value " + std::to_string(c.value) + " face " +
                         std::to_string(c.face.first) + "/" + std::to_string(c.face.second) +
                         (c.kind == ColumnKind::tetra ? " tetrahedra" : ""));
            writefaceset("run", "roof", {c.face});
            build(c.kind, 2, {flowcondition("f", c.type, "roof", c.value)}, headform);
            const Snapshot before = snapshot();
            setbc();
            std::vector<Expect> want;
            for (int u : c.nodes) {
                if (c.share == 0.0) continue;
                want.push_back({"gb", u, before.arrays.at("gb")[u - 1] + c.share});
                want.push_back({"qbc_flux", u, c.share});
                want.push_back({c.share > 0 ? "flow.in.1" : "flow.out.1", recordpos(1, u), c.share});
            }
            expectchanges(before, want);
            double in = 0.0, out = 0.0;
            fbalbc_flux(1, 1, in, out);
            EXPECT_NEAR(in + out, c.share * static_cast<double>(c.nodes.size()), 1e-14);
        }
}

TEST_F(FluxBc, ControlVolumeWeightsApplyToNodeListsOnly) {
    writefaceset("run", "roof", {{2, 2}});
    writenodeset("run", "two", {9, 10});
    BcCondition face = flowcondition("f", 10, "roof", 2.0);
    face.cvweight = true;  // warned at set-up and not used for faces
    BcCondition nodes = flowcondition("n", 30, "two", 2.0);
    nodes.cvweight = true;
    build(ColumnKind::block, 2, {face, nodes}, true);
    bc_data::bc_flux_weight(1).fill(0.1);
    bc_data::bc_flux_weight(2)(1) = 0.25;
    bc_data::bc_flux_weight(2)(2) = 0.75;
    setbc();
    for (int u : {11, 12}) EXPECT_DOUBLE_EQ(qbc_flux(u), 0.25 * 2.0);
    EXPECT_DOUBLE_EQ(qbc_fluxtnw(9), -0.25 * 2.0);  // "Flux from TNW run" takes the value negated
    EXPECT_DOUBLE_EQ(qbc_fluxtnw(10), -0.75 * 2.0);
}

TEST_F(FluxBc, FluxSkipsHeldNodesAndTheBalanceLeavesThemOut) {
    writefaceset("run", "roof", {{2, 2}});
    writenodeset("run", "n9", {9});
    hydhead = true;
    build(ColumnKind::block, 2, {flowcondition("h", 1, "n9", 2.0), flowcondition("f", 10, "roof", 4.0)},
          true);
    const double gb10 = gb(10);
    setbc();
    EXPECT_EQ(qbc_flux(9), 0.0);
    EXPECT_DOUBLE_EQ(gb(9), 2e30);
    EXPECT_DOUBLE_EQ(gb(10), gb10 + 1.0);
    double in = 0.0, out = 0.0;
    fbalbc_flux(2, 1, in, out);
    EXPECT_DOUBLE_EQ(in, 3.0);
}

// The first application warns once of each "Flux" or "Rain" condition with held face nodes: how
// many, and the share of its flux that the held rows take away.
TEST_F(FluxBc, FluxOnHeldNodesIsReportedOnceWithItsShare) {
    struct Case {
        int type;
        std::vector<int> held;
        const char* warning;  // "" for none
    };
    const Case cases[] = {
        {10,
         {9},
         "Boundary condition f: 1 of its nodes are held by a first-type condition and take none of its "
         "flux; 25.00% of the condition's flux is not applied."},
        {12,
         {9, 11},
         "Boundary condition f: 2 of its nodes are held by a first-type condition and take none of "
         "its flux; 50.00% of the condition's flux is not applied."},
        {10, {1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.held.size()) + " held");
        writefaceset("run", "roof", {{2, 2}});
        writenodeset("run", "held", c.held);
        hydhead = true;
        build(ColumnKind::block, 2,
              {flowcondition("h", 1, "held", 2.0), flowcondition("f", c.type, "roof", 4.0)}, true);
        const ChildResult r = run_in_child([] {
            heldflux_checked = false;
            setbc();
            setbc();
        });
        EXPECT_TRUE(r.exited && r.status == 0) << r.err;
        if (*c.warning == '\0') {
            EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
            continue;
        }
        const std::size_t at = r.err.find(c.warning);
        EXPECT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("WARNING", r.err.find("WARNING") + 1), std::string::npos) << "warned twice\n"
                                                                                       << r.err;
    }
}

// Each flux type applied to an assembled column at a chosen head: exactly the entries it owns
// change, by amounts worked out from its law (head form: the conductance on the diagonal and the
// conductance times the outside level on the right; update form: the flux on the right).
TEST_F(FluxBc, EachFluxTypeChangesOnlyItsOwnEntries) {
    struct Row {
        const char* what;
        std::function<std::vector<BcCondition>()> conditions;
        // Heads of the unknowns the condition touches (hydraulic heads; the update form takes
        // them less the elevation).
        std::vector<std::pair<int, double>> heads;
        // (array, index, change of gb and of the diagonal or value of every other entry), by form.
        std::function<std::vector<Expect>(bool headform)> terms;
    };
    auto n5 = [] { writenodeset("run", "n5", {5}); };
    // A node at head 1.5 (elevation 1) under each nodal type.
    const double h5 = 1.5;
    const double tunnelc =
        0.25 * 2.0 * std::numbers::pi / std::max(2.0 * std::log(0.5 / 0.1) - std::numbers::pi, 1e-6);
    const Row rows[] = {
        {"simple river: stage 2, conductance 0.8",
         [&] {
             n5();
             return std::vector{flowcondition("r", 14, "n5", 2.0, 0.8)};
         },
         {{5, h5}},
         [&](bool hf) {
             const double q = -0.8 * (h5 - 2.0);
             return std::vector<Expect>{{"gb", 5, hf ? 0.8 * 2.0 : q},
                                        {"r", 5, 0.8},
                                        {"qbc_simpleriver", 5, q},
                                        {"flow.in.1", 1, q}};
         }},
        {"simple drain: level 0.25 above the node, conductance 3",
         [&] {
             n5();
             return std::vector{flowcondition("d", 15, "n5", 0.25, 3.0)};
         },
         {{5, h5}},
         [&](bool hf) {
             const double q = -3.0 * (h5 - 1.25);
             return std::vector<Expect>{{"gb", 5, hf ? 3.0 * 1.25 : q},
                                        {"r", 5, 3.0},
                                        {"qbc_simpledrain", 5, q},
                                        {"simpledrain_nodeactive", 5, 1},
                                        {"flow.out.1", 1, q}};
         }},
        {"makeup water: target 1 above the node, coefficient 0.5",
         [&] {
             n5();
             return std::vector{flowcondition("m", 31, "n5", 1.0, 0.5)};
         },
         {{5, h5}},
         [&](bool hf) {
             const double q = -0.5 * (h5 - 2.0);
             return std::vector<Expect>{{"gb", 5, hf ? 0.5 * 2.0 : q},
                                        {"r", 5, 0.5},
                                        {"qbc_makeupwater", 5, q},
                                        {"makeupwater_nodeactive", 5, 1},
                                        {"flow.in.1", 1, q}};
         }},
        {"flux from another run, taken negated",
         [&] {
             n5();
             return std::vector{flowcondition("tnw", 30, "n5", 0.6)};
         },
         {{5, h5}},
         [](bool) {
             return std::vector<Expect>{{"gb", 5, -0.6}, {"qbc_fluxtnw", 5, -0.6}, {"flow.out.1", 1, -0.6}};
         }},
        {"nodal flux above its switch-on head: no derivative",
         [&] {
             n5();
             BcCondition p = flowcondition("pump", 11, "n5", -2.0);
             p.parameters[3] = -1e30;
             p.parameters[4] = -10.0;
             p.parameters[5] = -9.0;
             return std::vector{p};
         },
         {{5, h5}},
         [](bool) {
             return std::vector<Expect>{{"gb", 5, -2.0}, {"qbc_fluxnodal", 5, -2.0}, {"flow.out.1", 1, -2.0}};
         }},
        {"reservoir releasing 5 from a store of 10 above its minimum 4",
         [&] {
             n5();
             BcCondition r = flowcondition("res", 28, "n5", -5.0);
             r.parameters[6] = 10.0;
             r.parameters[7] = 12.0;
             r.parameters[8] = 4.0;
             return std::vector{r};
         },
         {{5, h5}},
         [](bool) {
             return std::vector<Expect>{{"gb", 5, 5.0}, {"qbc_reservoir", 5, 5.0}, {"flow.in.1", 1, 5.0}};
         }},
        {"free drainage of a wet face: kr 1 on both sides of the head",
         [&] {
             writefaceset("run", "roof", {{2, 2}});
             mprops_unsat_type = {1};
             trans_press = {-1.0};
             return std::vector{flowcondition("fd", 13, "roof", 0.0)};
         },
         {{9, 2.2}, {10, 2.2}, {11, 2.2}, {12, 2.2}},
         [](bool) {
             std::vector<Expect> e;
             for (int u : {9, 10, 11, 12}) {
                 e.push_back({"gb", u, -0.25});
                 e.push_back({"qbc_freedrainage", u, -0.25});
                 e.push_back({"flow.out.1", u - 8, -0.25});
             }
             return e;
         }},
        {"fluid transfer: outside head 1.9 through a side face, coefficient 3 / 2",
         [&] {
             writefaceset("run", "side", {{1, 3}});  // nodes 1, 2 (elevation 0) and 5, 6 (1)
             BcCondition c = flowcondition("t", 17, "side", 1.9);
             c.parameters[0] = 3.0;
             c.parameters[1] = 2.0;
             return std::vector{c};
         },
         {{1, 1.0}, {2, 2.5}, {5, 1.9}, {6, 2.0}},
         [](bool hf) {
             const double ct = 0.25 * 1.5;
             std::vector<Expect> e;
             const std::pair<int, double> nodes[] = {{1, 1.0}, {2, 2.5}, {5, 1.9}, {6, 2.0}};
             int k = 0;
             for (const auto& [u, h] : nodes) {
                 const double q = -ct * (h - 1.9);
                 if (hf || q != 0.0) e.push_back({"gb", u, hf ? ct * 1.9 : q});
                 e.push_back({"r", u, ct});
                 e.push_back({"qbc_fluidtransfer", u, q});
                 e.push_back({q > 0.0 ? "flow.in.1" : "flow.out.1", ++k, q});
             }
             return e;
         }},
        {"tunnel: takes water at the node above its level only",
         [&] {
             writesegset("run", "tun", {{1, 1}});
             return std::vector{flowcondition("tun", 36, "tun", 0.0, 0.1)};
         },
         {{1, 0.5}, {2, -0.5}},
         [&](bool hf) {
             std::vector<Expect> e{{"r", 1, tunnelc},
                                   {"qbc_tunnel", 1, -tunnelc * 0.5},
                                   {"tunnel_nodeactive", 1, 1},
                                   {"flow.out.1", 1, -tunnelc * 0.5}};
             if (!hf) e.push_back({"gb", 1, -tunnelc * 0.5});
             return e;
         }},
    };
    for (bool headform : {true, false})
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (headform ? " / head form" : " / update form"));
            build(ColumnKind::block, 2, row.conditions(), headform);
            for (const auto& [u, h] : row.heads) hnew(u) = headform ? h : h - elev(u);
            // Flags left by the rows before.
            for (auto* a : {&simpledrain_nodeactive, &makeupwater_nodeactive, &tunnel_nodeactive})
                if (a->allocated()) a->fill(0);
            const Snapshot before = snapshot();
            setbc();
            // gb and the diagonal change by the terms; every other entry takes its value.
            std::vector<Expect> want;
            for (auto [name, index, value] : row.terms(headform)) {
                if (name == "gb") value += before.arrays.at("gb")[index - 1];
                if (name == "r") {
                    index = iadpiv(index);
                    value += before.arrays.at("r")[index - 1];
                }
                want.push_back({name, index, value});
            }
            expectchanges(before, want, 1e-9);
        }
}

// One head-dependent condition on a node: its diagonal term against a central difference of the
// flux it adds, in the update form; in the head form C on the diagonal and C H on the right give
// back the flux law at the node's head.
struct LawCase {
    const char* what;
    std::function<std::vector<BcCondition>()> conditions;
    int u;
    std::function<void()> prepare = [] {};
};

void checklaw(FlowBcTest& t, const LawCase& c, bool headform, std::function<void(bool)> build) {
    build(headform);
    c.prepare();
    epsilon = 1.0e-7;
    const int u = c.u;
    const Snapshot base = snapshot();
    auto flux = [&](double dh) {
        for (int i = 1; i <= nunk; ++i) gb(i) = base.arrays.at("gb")[i - 1];
        for (int q = 1; q <= r.size(); ++q) r(q) = base.arrays.at("r")[q - 1];
        const double h0 = base.arrays.at("hnew")[u - 1];
        hnew(u) = h0 + dh;
        setbc();
        const double dq = gb(u) - base.arrays.at("gb")[u - 1];
        const double dd = r(iadpiv(u)) - base.arrays.at("r")[iadpiv(u) - 1];
        hnew(u) = h0;
        return std::pair{dq, dd};
    };
    const auto [q0, d0] = flux(0.0);
    if (!headform) {
        const double delta_h = 1.0e-5;
        const double dqdh = (flux(delta_h).first - flux(-delta_h).first) / (2 * delta_h);
        EXPECT_NEAR(-d0, dqdh, 1e-6 * std::max(1.0, std::abs(dqdh))) << c.what;
        EXPECT_NE(q0, 0.0) << c.what;
    } else {
        // Flux law at the node's head from the update form of the same state.
        const double h = base.arrays.at("hnew")[u - 1];
        const double qlaw = q0 - d0 * h;
        fillsystem(false);
        c.prepare();
        hnew(u) = h - elev(std::min(u, nn));
        const double gbu = gb(u);
        setbc();
        EXPECT_NEAR(qlaw, gb(u) - gbu, 1e-9) << c.what;
    }
    (void)t;
}

TEST_F(FluxBc, HeadDependentFluxesFollowTheirLaws) {
    auto nodeset = [] { writenodeset("run", "n5", {5}); };
    const LawCase cases[] = {
        {"simple river",
         [&] {
             nodeset();
             return std::vector{flowcondition("r", 14, "n5", 1.2, 2.5)};
         },
         5},
        {"simple drain",
         [&] {
             nodeset();
             return std::vector{flowcondition("d", 15, "n5", -0.4, 1.5)};
         },
         5},
        {"makeup water",
         [&] {
             nodeset();
             return std::vector{flowcondition("m", 31, "n5", 0.8, 0.7)};
         },
         5},
        {"fluid transfer",
         [&] {
             writefaceset("run", "side", {{1, 3}});
             BcCondition c = flowcondition("t", 17, "side", 1.9);
             c.parameters[0] = 3.0;
             c.parameters[1] = 2.0;
             return std::vector{c};
         },
         5},
        {"tunnel",
         [&] {
             writesegset("run", "tun", {{1, 1}});  // element 1, edge 1-2 along x
             return std::vector{flowcondition("t", 36, "tun", 0.0, 0.1)};
         },
         1, [] { hnew(1) = 0.5; }},  // above the tunnel level at elevation 0 in either form
    };
    for (bool headform : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (headform ? " head form" : " update form"));
            checklaw(*this, c, headform, [&](bool hf) { build(ColumnKind::block, 2, c.conditions(), hf); });
        }
}

// The conditions whose flux is not linear in the head enter as a flux with its derivative; the
// derivative must be that of the flux they add. Each law is taken where it bends: a dry soil under
// free drainage, a depth inside the obstruction height, a pressure head inside the reduction band.
TEST_F(FluxBc, NonlinearFluxesCarryTheDerivativeOfTheirLaws) {
    auto surface = [](std::vector<BcCondition> cs) {
        for (auto& c : cs) c.domain = 4;
        return cs;
    };
    auto nodeset = [] { writenodeset("run", "n5", {5}); };
    auto vangenuchten = [] {
        mprops_unsat_type = {3};
        aentry = {0.0};
        swr = {0.1};
        swrmin = {0.9};
        alpha = {2.0};
        beta = {1.8};
        gamma = {1.0 - 1.0 / 1.8};
        expn = {1.0};
        pore_connect = {0.5};
        unsat_functype = {0};
        krwmin = {0.0};
        k_variable = false;
        dual_continuum = false;
    };
    auto nodalband = [&] {
        nodeset();
        BcCondition p = flowcondition("pump", 11, "n5", -2.0);
        p.parameters[2] = -100.0;  // old head inside the switching band: the flag decides
        p.parameters[3] = 100.0;
        p.parameters[4] = -1.0;  // reduction band of the pressure head
        p.parameters[5] = 1.0;
        return std::vector{p};
    };
    auto stage = [&](int kind) {
        nodeset();
        BcCondition s = flowcondition("sd", 33, "n5", 0.0);
        s.stagedischargetype = kind;
        s.parameters[14] = -0.5;  // q = -0.5 (p + 1)^1.5
        s.parameters[15] = -1.0;
        s.parameters[16] = 1.5;
        s.pq = {{-1.0, 0.0}, {0.0, -1.0}, {1.0, -3.0}};
        return std::vector{s};
    };
    auto reservoir = [&] {
        nodeset();
        BcCondition r = flowcondition("res", 28, "n5", 5.0);  // taking 5, far from its limits
        r.parameters[4] = -1.0;
        r.parameters[5] = 1.0;
        r.parameters[6] = 10.0;
        r.parameters[7] = 100.0;
        r.parameters[8] = 0.0;
        return std::vector{r};
    };
    auto hydrograph = [] {
        nnlist_hyd.allocate(1);
        nnlist_hyd(1) = 1;
        hydlist.allocate(1, 1);
        hydlist(1, 1) = 13;
        a_olf_flux.allocate(16);
        a_olf_flux.fill(0.0);
        a_olf_flux(13) = 2.0;
        cur_time = 4.0;
    };
    auto spillway = [&] {
        writenodeset("run", "n9", {9});
        BcCondition r = flowcondition("spill", 39, "n9", 0.0);
        r.parameters[4] = -1.0;  // inflow reduced by the surface pressure head
        r.parameters[5] = 1.0;
        r.parameters[6] = 5.0;
        r.parameters[7] = 1.0;  // hydrograph 1
        r.reservoir.floodstorage = 1e6;
        hydrograph();
        return surface({r});
    };
    auto edge = [&](int type, double slope) {
        writesegset("run", "edge", {{2, 9}});  // top nodes 9-10, overland unknowns 13-14
        BcCondition c = flowcondition("out", type, "edge", 0.0);
        c.parameters[0] = slope;
        return surface({c});
    };
    auto ponded = [] {
        hnew(13) = 0.5;  // half the obstruction height: the obstruction factor bends
        obstsh(1) = 1.0;
    };
    struct Case {
        LawCase law;
        bool overland = false;
    };
    const Case cases[] = {
        {{"free drainage",
          [&] {
              writefaceset("run", "roof", {{2, 2}});
              return std::vector{flowcondition("fd", 13, "roof", 0.0)};
          },
          9,
          [&] {
              vangenuchten();
              hnew(9) = -0.3;
          }}},
        {{"critical depth", [&] { return edge(20, 0.0); }, 13, ponded}, true},
        {{"zero-depth gradient", [&] { return edge(21, 0.01); }, 13, ponded}, true},
        {{"critical depth at a surface node",
          [&] {
              writenodeset("run", "n9", {9});
              return surface({flowcondition("cdn", 23, "n9", 0.0)});
          },
          13, [] { hnew(13) = 0.5; }},
         true},
        {{"nodal flux in its band", nodalband, 5, [] { hnew(5) = 0.2; }}},
        {{"stage-discharge power law", [&] { return stage(1); }, 5, [] { hnew(5) = 0.2; }}},
        {{"stage-discharge table", [&] { return stage(2); }, 5, [] { hnew(5) = 0.2; }}},
        {{"reservoir taking", reservoir, 5, [] { hnew(5) = 0.2; }}},
        {{"reservoir with spillway", spillway, 13, [] { hnew(13) = 0.2; }}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.law.what);
        checklaw(*this, c.law, false, [&](bool hf) {
            makecolumn(ColumnKind::block, 2);
            if (c.overland) {
                overlandontop(0.0);
                xyfrictionsave.allocate(1, 2);
                xyfrictionsave(1, 1) = xyfrictionsave(1, 2) = 0.05;
                grav = 9.81;
            } else {
                overland_flow = false;
                olf_scheme = 0;
                nolfe = nnolf = 0;
            }
            BcFile f;
            f.conditions = c.law.conditions();
            writebcfileforprefix("run", f);
            read_bc();
            fillsystem(hf);
        });
    }
}

TEST_F(FluxBc, DrainAndRiverSpecialValues) {
    writenodeset("run", "n5", {5});
    // Stage -1 stands for the node's elevation; a drain at level 0 starts at the elevation.
    build(ColumnKind::block, 2,
          {flowcondition("r", 14, "n5", -1.0, 2.0), flowcondition("d", 15, "n5", 0.0, 3.0)}, false);
    hnew(5) = 0.25;
    const double gb5 = gb(5);
    setbc();
    EXPECT_NEAR(qbc_simpleriver(5), -2.0 * 0.25, 1e-15);
    EXPECT_NEAR(qbc_simpledrain(5), -3.0 * 0.25, 1e-15);
    EXPECT_NEAR(gb(5) - gb5, -5.0 * 0.25, 1e-14);
    EXPECT_EQ(simpledrain_nodeactive(5), 1);
    fillsystem(false);
    hnew(5) = 0.0;  // at the drain: inactive, nothing written
    setbc();
    EXPECT_EQ(simpledrain_nodeactive(5), 0);
    EXPECT_EQ(qbc_simpledrain(5), 0.0);
    double out = 1.0;
    fbalbc_simpledrain(2, 1, out);
    EXPECT_EQ(out, 0.0);
}

}  // namespace
}  // namespace tnw::testing
