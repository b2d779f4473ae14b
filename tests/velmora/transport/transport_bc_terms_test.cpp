// Third-type face terms, flushing, overland inflow, fracture edges, second type and boundary links
// of one species, by hand and in the flux-limiter rounds.
#include "velmora/transport/transport_bc_terms.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "support/bcwriter.h"
#include "support/flowsystem.h"
#include "support/tempdir.h"
#include "transport_bc_fixture.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/read_bc.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/transport_bc_values.h"

namespace tnw {
namespace {

using namespace vr_data;
using testing::ColumnKind;
using testing::Zone3;

void column(ColumnKind kind, int layers) {
    testing::makecolumn(kind, layers);
    testing::fillsystem(true);
}

TEST(OutUnitNormal, EveryFaceOfBlockPrismAndTetrahedron) {
    const double r2 = 1.0 / std::sqrt(2.0), r3 = 1.0 / std::sqrt(3.0);
    struct Case {
        ColumnKind kind;
        int face;
        std::array<double, 3> n;
    };
    const Case cases[] = {
        {ColumnKind::block, 1, {0, 0, -1}},  {ColumnKind::block, 2, {0, 0, 1}},
        {ColumnKind::block, 3, {0, -1, 0}},  {ColumnKind::block, 4, {0, 1, 0}},
        {ColumnKind::block, 5, {-1, 0, 0}},  {ColumnKind::block, 6, {1, 0, 0}},
        {ColumnKind::prism, 1, {0, 0, -1}},  {ColumnKind::prism, 2, {0, 0, 1}},
        {ColumnKind::prism, 3, {0, -1, 0}},  {ColumnKind::prism, 4, {-1, 0, 0}},
        {ColumnKind::prism, 5, {r2, r2, 0}}, {ColumnKind::tetra, 1, {r3, r3, r3}},
        {ColumnKind::tetra, 2, {-1, 0, 0}},  {ColumnKind::tetra, 3, {0, -1, 0}},
        {ColumnKind::tetra, 4, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        testing::makecolumn(c.kind, 1);
        std::array<double, 3> n{};
        outunitnormaltoface(1, c.face, n);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(n[i], c.n[i], 1e-14) << "kind " << static_cast<int>(c.kind) << " face " << c.face;
    }
}

// The speed into a fracture element through each edge: quadrilateral edges from the two
// components, triangle edges 2 and 3 by the angle at the first corner, in any placement.
TEST(FractureEdge, InwardSpeedOfEveryEdge) {
    const double vl = 1.5, vt = -0.5, r2 = 1.0 / std::sqrt(2.0), r5 = 1.0 / std::sqrt(5.0);
    nn = 4;
    x.allocate(4);
    y.allocate(4);
    z.allocate(4);
    nfe = 1;
    inf.allocate(4, 1);
    vflong.allocate(1);
    vflat.allocate(1);
    vflong(1) = vl;
    vflat(1) = vt;
    // The triangle's own frame (first edge along the first axis) placed in the x-z plane.
    auto place = [](std::array<std::array<double, 2>, 3> p) {
        for (int k = 0; k < 3; ++k) {
            x(k + 1) = 3.0 + p[k][0];
            y(k + 1) = 7.0;
            z(k + 1) = -1.0 + p[k][1];
            inf(k + 1, 1) = k + 1;
        }
        inf(4, 1) = 0;
    };
    struct Case {
        std::array<std::array<double, 2>, 3> p;
        double q2, q3;
    };
    for (const Case& c : {Case{{{{0, 0}, {2, 0}, {0, 1}}}, -(vl + 2 * vt) * r5, vl},
                          Case{{{{0, 0}, {2, 0}, {1, 1}}}, -(vl + vt) * r2, (vl - vt) * r2}}) {
        place(c.p);
        EXPECT_NEAR(fracture_edge_inward_speed(1, 1), vt, 1e-14);
        EXPECT_NEAR(fracture_edge_inward_speed(1, 2), c.q2, 1e-13);
        EXPECT_NEAR(fracture_edge_inward_speed(1, 3), c.q3, 1e-13);
    }
    inf(4, 1) = 4;
    const double quad[] = {vt, -vl, -vt, vl};
    for (int d = 1; d <= 4; ++d) EXPECT_EQ(fracture_edge_inward_speed(1, d), quad[d - 1]) << d;
}

class BcTerms : public ::testing::Test {
  protected:
    void SetUp() override {
        column(ColumnKind::block, 2);
        r.fill(0.0);
        gb.fill(0.0);
        testing::transport_state(2);
        sim_time = 5.0;
        nbc1tot = nbc2tot = nbc3tot = nbc3frac = 0;
        cvolume = false;
        dual_continuum = false;
        density = false;
        mean_age = false;
        sign_velo = 1;
        force_connectflow_bc3 = false;
        saved_twc = twc;
        twc = 1.0;
        rho = 1000.0;
        c_l = 4.0;
        ec.allocate(8, 8);
        ec.fill(0.0);
        const double m[4][4] = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) ec(i + 1, j + 1) = m[i][j] / 9.0;
        for (auto* v : {&vx, &vy, &vz, &vxd, &vyd, &vzd}) {
            v->allocate(ne);
            v->fill(0.0);
        }
        link_pm2olf.allocate(nn);
        link_pm2d.allocate(nn);
        for (int i = 1; i <= nn; ++i) link_pm2olf(i) = link_pm2d(i) = i;
        for (int i = 1; i <= nunk * 2; ++i) cnew(i) = 0.1 * i;
        for (int i = 1; i <= nunk * 2; ++i) cold(i) = 0.05 * i;
    }
    // Runs the third-type zones for species isp.
    void zones(const std::vector<Zone3>& zs, int isp = 1) {
        testing::third_type_zones(zs);
        set_concentrations_transport_bc(isp);
        set_transport_bc3(isp);
    }
    double diag(int n) const { return r(iadpiv(n)); }
    // The time weighting is the model's: the next test finds it as it was.
    void TearDown() override { twc = saved_twc; }
    double saved_twc = 0.0;
};

// An inflow face adds qn A w c at each face node, and its coupling into the matrix; an outflow face
// adds nothing.
TEST_F(BcTerms, InflowFaceByHandOutflowFaceNothing) {
    vz.fill(0.5);
    zones({{{{1, 1}, {2, 2}}, 1, {0.0, 10.0, 3.0}}});
    const double b = 0.25 * 0.5 * 1.0;  // w qn A
    for (int n = 1; n <= 4; ++n) {
        EXPECT_DOUBLE_EQ(gb(n), b * 3.0);
        EXPECT_DOUBLE_EQ(gb2(n), b * 3.0);
        EXPECT_EQ(cnew(n), 3.0);
        EXPECT_DOUBLE_EQ(transbcflux(n, 1), b * 3.0);
        for (int m = 1; m <= 4; ++m) EXPECT_DOUBLE_EQ(r(testing::entry(n, m)), ec(n, m) * b) << n << "," << m;
    }
    EXPECT_DOUBLE_EQ(cflbc3(1), 4 * b * 3.0);
    // The top face of element 2 has outflow: nothing at its nodes.
    for (int n = 9; n <= 12; ++n) {
        EXPECT_EQ(gb(n), 0.0);
        EXPECT_EQ(diag(n), 0.0);
        EXPECT_EQ(transbcflux(n, 1), 0.0);
    }
}

// Under time weighting the face's coupling is weighted as the element advection it takes back: its
// implicit share in the matrix, the rest on the old concentrations in the right-hand side. Without
// that, a third-type inlet under Crank-Nicolson gains half a step's inflow times the change of the
// inlet concentration, which the balance shows as an error.
TEST_F(BcTerms, InflowFaceCouplingIsTimeWeighted) {
    vz.fill(0.5);
    twc = 0.5;
    zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}});
    const double b = 0.25 * 0.5 * 1.0;  // w qn A
    for (int n = 1; n <= 4; ++n) {
        double old_part = 0.0;
        for (int m = 1; m <= 4; ++m) {
            EXPECT_DOUBLE_EQ(r(testing::entry(n, m)), 0.5 * ec(n, m) * b) << n << "," << m;
            old_part += 0.5 * ec(n, m) * b * cold(m);
        }
        EXPECT_DOUBLE_EQ(gb(n), b * 3.0 - old_part);
        EXPECT_DOUBLE_EQ(gb2(n), b * 3.0 - old_part);
        EXPECT_DOUBLE_EQ(transbcflux(n, 1), b * 3.0);
    }
    EXPECT_DOUBLE_EQ(cflbc3(1), 4 * b * 3.0);
}

// Flow-condition records of one type, all with panels active at sim_time: the water of each entry
// (node, in, out).
void condition_records(int type, const std::vector<std::vector<std::array<double, 3>>>& records) {
    namespace bd = bc_data;
    const int n = static_cast<int>(records.size());
    bd::nbc = n;
    for (auto* a : {&bd::bc_type, &bd::bc_equation, &bd::bc_npanel}) {
        if (a->allocated()) a->deallocate();
        a->allocate(n);
    }
    if (bd::bc_time.allocated()) bd::bc_time.deallocate();
    bd::bc_time.allocate(2, n);
    if (bd::bc_ton_toff.allocated()) bd::bc_ton_toff.deallocate();
    bd::bc_ton_toff.allocate(n);
    if (bd::bc_flow.allocated()) bd::bc_flow.deallocate();
    bd::bc_flow.allocate(n);
    for (int b = 1; b <= n; ++b) {
        bd::bc_type(b) = type, bd::bc_equation(b) = 1, bd::bc_npanel(b) = 2;
        bd::bc_time(1, b) = 0.0, bd::bc_time(2, b) = 10.0;
        const auto& entries = records[static_cast<std::size_t>(b - 1)];
        const int m = static_cast<int>(entries.size());
        bd::bcflowdata& f = bd::bc_flow(b);
        for (auto* a : {&f.inflow, &f.outflow}) {
            if (a->allocated()) a->deallocate();
            a->allocate(m);
        }
        if (f.node.allocated()) f.node.deallocate();
        f.node.allocate(m);
        for (int k = 1; k <= m; ++k) {
            const auto& [node, in, out] = entries[static_cast<std::size_t>(k - 1)];
            f.node(k) = static_cast<int>(node), f.inflow(k) = in, f.outflow(k) = out;
        }
    }
}

// Control volumes: the water that the flow conditions pass into a node on zone faces is the
// zones' water and enters once, at their concentrations, split among the node's faces by their
// element inflows (by their areas where none shows inflow), whatever those inflows are. Zone 1 is
// the bottom face of element 1 (nodes 1-4, at 3), zone 2 its face at x = 0 (nodes 1, 4, 5, 8, at
// 5): each face's share at a node is w qn A = 0.125 where the element brings water in. Node 1 lies
// on both faces, node 2 on the bottom alone and takes more than its face share, node 3 is
// first-type. A held node's reaction is carried whole by every held-head record that lists it
// (node 1 in two), a flux record carries its own water. With velocities reversed the water
// leaving takes the place of the water entering.
TEST_F(BcTerms, ControlVolumesZonesTakeTheConditionsInflowOnce) {
    cvolume = true;
    const struct {
        const char* name;
        int type;
        double v;  // vx = vz
        bool reversed;
        double node1;  // its total inflow
    } cases[] = {
        {"head", 1, 0.5, false, 0.05},
        {"head equals elevation", 2, 0.5, false, 0.05},
        {"head equals initial", 3, 0.5, false, 0.05},
        {"head from another run", 29, 0.5, false, 0.05},
        {"vertical static head", 32, 0.5, false, 0.05},
        {"pressure head", 40, 0.5, false, 0.05},
        {"flux", 10, 0.5, false, 0.1},
        {"faces without inflow", 1, -0.5, false, 0.05},
        {"reversed", 1, -0.5, true, 0.05},
        {"reversed pressure head", 40, -0.5, true, 0.05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gb.fill(0.0);
        r.fill(0.0);
        cflbc3(1) = 0.0;
        nodtyp_t.fill(0);
        nodtyp_t(3) = 1;
        vx.fill(c.v), vz.fill(c.v);
        sign_velo = c.reversed ? -1 : 1;
        const double in = c.reversed ? 0.0 : 1.0, out = c.reversed ? -1.0 : 0.0;
        condition_records(c.type, {{{1, 0.05 * in, 0.05 * out}, {2, 0.5 * in, 0.5 * out}, {3, in, out}},
                                   {{1, 0.05 * in, 0.05 * out}}});
        zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}, {{{1, 5}}, 1, {0.0, 10.0, 5.0}}});
        EXPECT_DOUBLE_EQ(gb(1), c.node1 * (3.0 + 5.0) / 2.0);
        EXPECT_DOUBLE_EQ(gb(2), 0.5 * 3.0);
        EXPECT_EQ(gb(3), 0.0) << "first-type node";
        EXPECT_DOUBLE_EQ(cnew(3), 0.3);
        for (int n : {4, 5, 8}) EXPECT_EQ(gb(n), 0.0) << "no water through a condition at node " << n;
        EXPECT_DOUBLE_EQ(cflbc3(1), gb(1) + gb(2));
        for (int q = 1; q <= nja; ++q) EXPECT_EQ(r(q), 0.0) << "no coupling with control volumes";
    }
    bc_data::nbc = 0;
    sign_velo = 1;
}

// Finite elements: reversed velocities turn the bottom face into an outflow face.
TEST_F(BcTerms, ReversedVelocitiesTurnAnInflowFaceIntoAnOutflowFace) {
    vz.fill(0.5);
    sign_velo = -1;
    zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}});
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(gb(n), 0.0);
    sign_velo = 1;
}

// The heat capacity of the entering fluid goes on L's own diagonal, the balance with L's old
// temperature.
TEST_F(BcTerms, TemperatureFaceTermAtTheNodesOwnDiagonal) {
    vz.fill(0.5);
    is_temperature(2) = 1;
    zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}}, 1);
    const std::vector<double> solute(r.begin(), r.end());
    r.fill(0.0);
    cflbc3.fill(0.0);
    zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}}, 2);
    const double b = 0.125, cap = b * c_l * rho, cval = 3.0 * rho * c_l;
    double g = 0.0;
    for (int q = 1; q <= nja; ++q) {
        double want = solute[static_cast<std::size_t>(q - 1)];
        for (int n = 1; n <= 4; ++n)
            if (q == iadpiv(n)) want += cap;
        EXPECT_DOUBLE_EQ(r(q), want) << q;
    }
    for (int n = 1; n <= 4; ++n) {
        EXPECT_DOUBLE_EQ(gb(nunk * 0 + n), b * cval + b * 3.0) << "species 1 then 2 into gb";
        EXPECT_EQ(cnew(nunk + n), cval);
        g += b * (cval - c_l * rho * cold(nunk + n));
    }
    EXPECT_DOUBLE_EQ(cflbc3(2), g);
}

TEST_F(BcTerms, ConnectFlowHoldsSoluteInflowNodes) {
    vz.fill(0.5);
    force_connectflow_bc3 = true;
    zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}});
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(diag(n), 1e30);
        EXPECT_DOUBLE_EQ(gb(n), 3e30);
    }
}

// Every active flushing zone removes mass at its nodes, and the zones after it still count.
TEST_F(BcTerms, EveryFlushingZoneAndTheZonesAfterIt) {
    vz.fill(0.5);
    zones({{{{2, 2}}, 1, {0.0, 10.0, 2.0}, true},
           {{{1, 3}}, 1, {0.0, 10.0, -4.0}, true},
           {{{1, 1}}, 1, {0.0, 10.0, 3.0}}});
    double out = 0.0;
    for (int n = 9; n <= 12; ++n) {
        EXPECT_DOUBLE_EQ(diag(n), 0.25 * 2.0);
        out -= cnew(n) * 0.5;
    }
    // Face 3 of element 1: nodes 1, 2, 6, 5; nodes 1 and 2 then also take the inflow face.
    for (int n : {5, 6}) {
        EXPECT_DOUBLE_EQ(diag(n), 0.25 * 4.0);
        out -= cnew(n) * 1.0;
    }
    EXPECT_DOUBLE_EQ(transbcflux(5, 1), -cnew(5) * 1.0);
    EXPECT_DOUBLE_EQ(cflbc3m(1), out - 0.1 - 0.2) << "nodes 1, 2 at their cnew before the inflow zone";
    EXPECT_GT(cflbc3(1), 0.0) << "the zone after the flushing zones";
}

// Overland zones: the total inflow of a node once per zone, again for a second zone; with a given
// flux every face node, but not a first-type node.
TEST_F(BcTerms, OverlandInflowOncePerZoneAndNotAtFirstTypeNodes) {
    bc3_total_inflow.allocate(nunk);
    bc3_total_inflow.fill(0.0);
    for (int n = 9; n <= 12; ++n) bc3_total_inflow(n) = 0.5;
    bc3_total_inflow(10) = 0.0;
    nodtyp_t(11) = 1;
    // Two faces sharing nodes 9..12 in zone 1, one in zone 2.
    Zone3 a{{{2, 2}, {2, 2}}, 4, {0.0, 10.0, 2.0}};
    Zone3 b{{{2, 2}}, 4, {0.0, 10.0, 1.0}};
    zones({a, b});
    EXPECT_DOUBLE_EQ(gb(9), 0.5 * 2.0 + 0.5 * 1.0);
    EXPECT_DOUBLE_EQ(diag(9), 1.0);
    EXPECT_EQ(gb(10), 0.0);
    EXPECT_EQ(gb(11), 0.0);
    EXPECT_DOUBLE_EQ(cflbc3(1), 2 * (1.0 + 0.5));
    gb.fill(0.0);
    r.fill(0.0);
    cflbc3.fill(0.0);
    Zone3 g{{{2, 2}}, 4, {0.0, 10.0, 2.0}, false, true, -0.8};
    zones({g});
    for (int n : {9, 10, 12}) {
        EXPECT_DOUBLE_EQ(gb(n), 2.0 * 0.8 * 0.25);
        EXPECT_DOUBLE_EQ(diag(n), 0.8 * 0.25);
    }
    EXPECT_EQ(gb(11), 0.0) << "first-type node";
    EXPECT_EQ(diag(11), 0.0);
}

TEST_F(BcTerms, MeanAgeSpeciesHasNoThirdTypeTerms) {
    vz.fill(0.5);
    mean_age = true;
    age_isp = 1;
    zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}});
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(gb(n), 0.0);
    mean_age = false;
    age_isp = 0;
}

class BcTermsFracture : public BcTerms {
  protected:
    void SetUp() override {
        BcTerms::SetUp();
        // A vertical triangle on nodes 1, 2, 5 (x-z plane): edges 1-2 (bottom), 2-5, 5-1.
        nfe = 1;
        inf.allocate(4, 1);
        inf(1, 1) = 1;
        inf(2, 1) = 2;
        inf(3, 1) = 5;
        inf(4, 1) = 0;
        ap.allocate(1);
        ap(1) = 0.01;
        vflong.allocate(1);
        vflat.allocate(1);
        vflong(1) = -0.5;
        vflat(1) = 2.0;
        nbc3frac = 3;
        bc3frac_id.allocate(2, 3);
        for (int j = 1; j <= 3; ++j) {
            bc3frac_id(1, j) = 1;
            bc3frac_id(2, j) = j;
        }
        bc3frac_npanel = 2;
        bc3frac_ton.allocate(2);
        bc3frac_toff.allocate(2);
        // One species, two panels: (species, panel), as the model file gives them.
        bc3frac_conc.allocate(1, 2);
        bc3frac_ton(1) = 0.0;
        bc3frac_toff(1) = 10.0;
        bc3frac_ton(2) = 5.0;
        bc3frac_toff(2) = 6.0;
        bc3frac_conc(1, 1) = 4.0;
        bc3frac_conc(1, 2) = 8.0;
    }
};

// Inflow edges add ap l/2 q c at both nodes and set their concentrations, outflow edges only the
// concentrations; the last panel with ton < t <= toff wins.
TEST_F(BcTermsFracture, EdgeInflowByHand) {
    // Edge 1 (nodes 1, 2) takes vflat in; edges 2 (2, 5) and 3 (5, 1) have outflow.
    sim_time = 5.5;
    set_transport_bc3frac(1);
    const double m1 = 0.01 * 0.5 * 1.0 * 2.0 * 8.0;
    EXPECT_DOUBLE_EQ(gb(1), m1);
    EXPECT_DOUBLE_EQ(gb(2), m1);
    EXPECT_EQ(gb(5), 0.0);
    EXPECT_DOUBLE_EQ(gb2(1), m1);
    for (int n : {1, 2, 5}) EXPECT_EQ(cnew(n), 8.0);
    EXPECT_DOUBLE_EQ(cflbc3(1), 2 * m1);
    EXPECT_DOUBLE_EQ(transbcflux(2, 1), m1);
    sim_time = 5.0;
    gb.fill(0.0);
    set_transport_bc3frac(1);
    EXPECT_DOUBLE_EQ(gb(1), 0.01 * 0.5 * 2.0 * 4.0) << "the second panel starts after 5";
    sim_time = 11.0;
    set_transport_bc3frac(1);
    EXPECT_EQ(cnew(1), 0.0) << "no panel: concentration 0";
}

// A limiter round adds each term's residual: with the matrix m and right-hand side b of the full
// pass and the concentrations c, gb(round) + gb2 = b - m c; the matrix, gb2 and c stay as they are
// and the balance sums come out the same.
TEST_F(BcTermsFracture, LimiterRoundsGiveEachTermItsResidual) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<void()> run;
    };
    auto bc3 = [] { set_transport_bc3(1); };
    const Case cases[] = {
        {"inflow face",
         [] {
             vz.fill(0.5);
             testing::third_type_zones({{{{1, 1}, {1, 3}}, 1, {0.0, 10.0, 3.0}}});
         },
         bc3},
        {"heat face",
         [] {
             vz.fill(0.5);
             is_temperature(1) = 1;
             testing::third_type_zones({{{{1, 1}}, 1, {0.0, 10.0, 3.0}}});
         },
         bc3},
        {"flushing",
         [] {
             testing::third_type_zones(
                 {{{{2, 2}}, 1, {0.0, 10.0, 2.0}, true}, {{{1, 5}}, 1, {0.0, 10.0, 1.0}, true}});
         },
         bc3},
        {"overland",
         [] {
             for (int n = 9; n <= 12; ++n) bc3_total_inflow(n) = 0.1 * n;
             testing::third_type_zones({{{{2, 2}}, 4, {0.0, 10.0, 2.0}}});
         },
         bc3},
        {"overland given flux",
         [] {
             testing::third_type_zones({{{{2, 2}}, 4, {0.0, 10.0, 2.0}, false, true, 0.7}});
         },
         bc3},
        {"fracture edges", [] {}, [] { set_transport_bc3frac(1); }},
        {"boundary link",
         [] {
             dobdlinktrans = true;
             existbc_fluxnodaloutlet = true;
             nbdlink = 1;
             bdlink.allocate(1);
             bdlink(1).outlet_nunk = 3;
             bdlink(1).inflow_nunk = 7;
             bdlink(1).link_flux = -0.6;
             bdlinktype.allocate(nunk);
             bdlinktype.fill(0);
             bdlinktype(3) = 1;
         },
         [] { set_bdlink_transport(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.setup();
        set_concentrations_transport_bc(1);
        c.run();
        const std::vector<double> m(r.begin(), r.end()), b(gb.begin(), gb.end()), b2(gb2.begin(), gb2.end()),
            cc(cnew.begin(), cnew.end());
        const std::vector<double> flux(transbcflux.data(), transbcflux.data() + transbcflux.size());
        const double in = cflbc3(1), out = cflbc3m(1);
        gb.fill(0.0);
        transbcflux.fill(0.0);
        cflbc3.fill(0.0);
        cflbc3m.fill(0.0);
        assemble_advection_only = true;
        c.run();
        assemble_advection_only = false;
        for (int i = 1; i <= nunk; ++i) {
            double mc = 0.0;
            for (int q = ia(i); q < ia(i + 1); ++q)
                mc += m[static_cast<std::size_t>(q - 1)] * cc[static_cast<std::size_t>(ja(q) - 1)];
            EXPECT_NEAR(gb(i) + gb2(i), b[static_cast<std::size_t>(i - 1)] - mc, 1e-12) << "row " << i;
            EXPECT_EQ(gb2(i), b2[static_cast<std::size_t>(i - 1)]);
        }
        for (int q = 1; q <= nja; ++q) EXPECT_EQ(r(q), m[static_cast<std::size_t>(q - 1)]);
        for (int i = 1; i <= cnew.size(); ++i) EXPECT_EQ(cnew(i), cc[static_cast<std::size_t>(i - 1)]);
        for (int i = 1; i <= transbcflux.size(); ++i)
            EXPECT_DOUBLE_EQ(transbcflux.data()[i - 1], flux[static_cast<std::size_t>(i - 1)]);
        EXPECT_DOUBLE_EQ(cflbc3(1), in);
        EXPECT_DOUBLE_EQ(cflbc3m(1), out);
        is_temperature(1) = 0;
        dobdlinktrans = existbc_fluxnodaloutlet = false;
        nbdlink = 0;
    }
}

TEST_F(BcTerms, SecondTypeByHand) {
    nbc2_zones = 2;
    nbc2tot = 3;
    nbcmf.allocate(2);
    nbcmf(1) = 1;
    nbcmf(2) = 2;
    node_bc2.allocate(3);
    node_bc2(1) = 4;
    node_bc2(2) = 5;
    node_bc2(3) = 6;
    mflux_norm.allocate(3);
    mflux_norm(1) = 1.0;
    mflux_norm(2) = 0.25;
    mflux_norm(3) = 0.75;
    zone_bc2_active.allocate(2);
    zone_bc2_active(1) = 0;
    zone_bc2_active(2) = 1;
    current_bc2_rate.allocate(2, 2);
    current_bc2_rate(2, 1) = 8.0;
    nodtyp_t(5) = 1;
    set_transport_bc2(1);
    EXPECT_EQ(gb(4), 0.0);
    EXPECT_EQ(nodtyp_t(4), 0);
    EXPECT_EQ(gb(5), 2.0);
    EXPECT_EQ(gb2(6), 6.0);
    EXPECT_EQ(nodtyp_t(5), 2) << "over a first-type mark";
    EXPECT_EQ(cflbcmf(1), 8.0);
    nbc2tot = nbc2_zones = 0;
}

// Flow conditions: a head condition (node 3) and a flux condition (node 7), each taking in 0.4; the
// head condition's inflow counts for a temperature species only with zero-concentration inflow or
// control volumes, and a condition without an active panel counts for nothing.
TEST(FlowBcContribution, SpecifiedHeadKindsAndTemperature) {
    testing::TempDir dir;
    prefix = "run";
    testing::makecolumn(ColumnKind::block, 2);
    testing::writenodeset("run", "head", {3});
    testing::writenodeset("run", "flux", {7});
    testing::writenodeset("run", "late", {9});
    auto cond = [](int type, const char* set, double on) {
        testing::BcCondition c;
        c.type = type;
        c.setname = set;
        c.times = {on, on + 10.0};
        c.values = {1.0, 1.0};
        return c;
    };
    testing::BcFile f;
    f.conditions = {cond(1, "head", 0.0), cond(4, "flux", 0.0), cond(1, "late", 20.0)};
    testing::writebcfileforprefix("run", f);
    read_bc();
    testing::fillsystem(true);
    testing::transport_state(2);
    is_temperature(2) = 1;
    rho = 1000.0;
    c_l = 4.0;
    density = false;
    sign_velo = 1;
    twc = 1.0;  // fully implicit: the whole rate on the diagonal
    type3.allocate(nunk);
    type3.fill(0);
    bdlinktype.allocate(nunk);
    bdlinktype.fill(0);
    sim_time = 5.0;
    const int nodes[] = {3, 7, 9};
    for (int b = 1; b <= 3; ++b) {
        auto& fl = bc_data::bc_flow(b);
        fl.node.allocate(1);
        fl.inflow.allocate(1);
        fl.outflow.allocate(1);
        fl.node(1) = nodes[b - 1];
        fl.inflow(1) = 0.4;
        fl.outflow(1) = -0.1;
    }
    struct Case {
        const char* name;
        int isp;
        bool zero, cv;
        double d3, d7;  // diagonal changes at the head and the flux node
    };
    const double hc = rho * c_l;
    const Case cases[] = {
        {"solute", 1, false, false, 0.4, 0.4},
        {"temperature", 2, false, false, 0.0, 0.4 * hc},
        {"temperature, zero inflow", 2, true, false, 1e20, 0.4 * hc},
        {"temperature, control volumes", 2, false, true, 0.1 * hc, 0.1 * hc},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r.fill(0.0);
        nodtyp_t.fill(0);
        spec_zero_conc_inflow = c.zero;
        cvolume = c.cv;
        flowbc_contribution_to_transport(c.isp);
        EXPECT_DOUBLE_EQ(r(iadpiv(3)), c.d3);
        EXPECT_DOUBLE_EQ(r(iadpiv(7)), c.d7);
        EXPECT_EQ(r(iadpiv(9)), 0.0) << "no active panel";
    }
    spec_zero_conc_inflow = cvolume = false;
}

// Two records of one kind listing node 3, each taking in 0.4 there and letting out 0.1 (as a
// held node may over its elements): every held-head record that
// lists a node carries its whole reaction, so a head or a pressure head takes it once, under either
// scheme; a nodal flux carries its own water in each record.
TEST(FlowBcContribution, HeldNodeInTwoRecordsTakenOnce) {
    const struct {
        const char* name;
        int type;
        bool cv;
        double d3;  // the diagonal change at node 3: the inflow cancelled, or the outflow taken out
    } cases[] = {
        {"head", 1, false, 0.4},
        {"pressure head", 40, false, 0.4},
        {"nodal flux", 11, false, 0.8},
        {"head, control volumes", 1, true, 0.1},
        {"pressure head, control volumes", 40, true, 0.1},
        {"nodal flux, control volumes", 11, true, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        prefix = "run";
        testing::makecolumn(ColumnKind::block, 2);
        testing::writenodeset("run", "node", {3});
        testing::BcCondition b;
        b.type = c.type, b.setname = "node", b.times = {0.0, 10.0}, b.values = {1.0, 1.0};
        testing::BcFile f;
        f.conditions = {b, b};
        testing::writebcfileforprefix("run", f);
        read_bc();
        testing::fillsystem(true);
        testing::transport_state(1);
        type3.allocate(nunk);
        type3.fill(0);
        bdlinktype.allocate(nunk);
        bdlinktype.fill(0);
        sign_velo = 1, twc = 1.0, sim_time = 5.0;
        for (int k = 1; k <= 2; ++k) {
            auto& fl = bc_data::bc_flow(k);
            fl.node.allocate(1);
            fl.inflow.allocate(1);
            fl.outflow.allocate(1);
            fl.node(1) = 3, fl.inflow(1) = 0.4, fl.outflow(1) = -0.1;
        }
        r.fill(0.0);
        nodtyp_t.fill(0);
        cvolume = c.cv;
        flowbc_contribution_to_transport(1);
        EXPECT_DOUBLE_EQ(r(iadpiv(3)), c.d3);
    }
    cvolume = false;
}

}  // namespace
}  // namespace tnw
