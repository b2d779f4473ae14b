// The set-up count of elements whose control-volume pair couplings keep a positive entry.
#include "velmora/transport/control_volume_couplings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "trans_element_fixture.h"
#include "velmora/flow/two_point_pairs.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_advection_trans.h"
#include "velmora/transport/control_volume_head_shift.h"
#include "velmora/transport/element_trans_integrals.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;

// Prisms over a plan triangle with an angle above 90 degrees have a positive coupling between the
// two nodes of each sheet facing it; right and acute triangles have none. Tetrahedra the same by
// their dihedral angles: a flat sliver over a triangle has them near 180 degrees, the corner of a
// cube none above 90. Bricks take their two-point pairs, never positive, however elongated.
TEST(ControlVolumeCouplings, CountsTheElementsWithoutAPositiveForm) {
    struct Case {
        const char* name;
        int kind;  // 0 prism, 1 tetrahedron, 2 brick
        double p[4][3];
        int count;
        double aspect;
    };
    const Case cases[] = {
        // Aspect ratio: the longest distance between two nodes (a side face's diagonal) over the
        // shortest (the unit edges).
        {"prism over an obtuse triangle",
         0,
         {{0, 0, 0}, {1, 0, 0}, {2.5, 0.5, 0}},
         1,
         std::sqrt(2.5 * 2.5 + 0.5 * 0.5 + 1.0)},
        {"prism over a right triangle", 0, {{0, 0, 0}, {1, 0, 0}, {0, 3, 0}}, 0, 0.0},
        {"flat tetrahedron",
         1,
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.3, 0.3, 0.05}},
         1,
         std::sqrt(2.0) / std::sqrt(0.3 * 0.3 * 2 + 0.05 * 0.05)},
        {"corner of a cube", 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0, 0.0},
        {"brick 10 x 1 x 0.1", 2, {}, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.kind == 0) {
            const double plan[3][2] = {
                {c.p[0][0], c.p[0][1]}, {c.p[1][0], c.p[1][1]}, {c.p[2][0], c.p[2][1]}};
            ts::single_prism(plan);
        } else if (c.kind == 1) {
            ts::single_tetrahedron(c.p);
            vd::gal_mode = true;  // the linear element's couplings
        } else {
            ts::block_grid(ts::Grid{1, 1, 1, 10.0, 1.0, 0.1});
        }
        ts::element_model();
        ts::transport_model();
        vd::cvolume = true;
        const tnw::WrongSignCouplings w = tnw::wrong_sign_control_volume_couplings();
        EXPECT_EQ(w.count, c.count);
        if (c.count > 0) {
            EXPECT_NEAR(w.aspect, c.aspect, 1e-12);
        }
        vd::cvolume = false;
    }
    vd::tetra = vd::tetramesh = vd::gal_mode = false;
}

// Without positive couplings removed, a brick whose own dispersion form couples a pair positively
// for the zone's dispersivities along one of the axes counts too: a thin brick 3 x 0.5 x 0.05
// (the two ends of its long edges, for a flow along x), and a cube under dispersion ten times
// stronger along the flow than across (the ends of an edge across it: (al - at) / 18 > 0), but
// not a cube under isotropic diffusion, whose edges couple by 0 and diagonals negatively (the thin
// brick under diffusion does). With
// the couplings removed the bricks take the two-point form and none counts.
TEST(ControlVolumeCouplings, CountsBricksWhoseDispersionCouplesAPairPositively) {
    struct Case {
        const char* name;
        double dx, dy, dz, al, at, diffusion;
        int count;
    };
    const Case cases[] = {{"thin brick, dispersion", 3.0, 0.5, 0.05, 0.6, 0.03, 0.0, 1},
                          {"cube, dispersion", 1.0, 1.0, 1.0, 1.0, 0.1, 0.0, 1},
                          {"cube, diffusion", 1.0, 1.0, 1.0, 0.0, 0.0, 1.0e-4, 0},
                          {"thin brick, diffusion", 3.0, 0.5, 0.05, 0.0, 0.0, 1.0e-4, 1}};
    for (const Case& c : cases)
        for (const bool cut : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (cut ? ", positive couplings removed" : ""));
            ts::block_grid(ts::Grid{1, 1, 1, c.dx, c.dy, c.dz});
            ts::element_model();
            ts::transport_model();
            vd::cvolume = true;
            vd::rem_neg_c = cut;
            vd::al.fill(c.al), vd::at.fill(c.at), vd::atv.fill(c.at);
            vd::diffrac.fill(c.diffusion);
            const tnw::WrongSignCouplings w = tnw::wrong_sign_control_volume_couplings();
            EXPECT_EQ(w.count, cut ? 0 : c.count);
            EXPECT_EQ(w.dispersion, cut ? 0 : c.count);
            EXPECT_EQ(w.conductance, 0);
            vd::cvolume = vd::rem_neg_c = false;
            vd::al.fill(0.0), vd::at.fill(0.0), vd::atv.fill(0.0);
            vd::diffrac.fill(0.0);
        }
}

// A fracture triangle with an angle above 90 degrees counts beside the bricks (which never do);
// a fracture rectangle, whose two-point pairs are never positive, does not.
TEST(ControlVolumeCouplings, CountsObtuseFractureTriangles) {
    ts::block_grid(ts::Grid{1, 1, 1, 10.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model();
    vd::cvolume = vd::fractures = true;
    vd::x(3) = 5.0, vd::y(3) = 0.1;  // triangle 1, 2, 3 obtuse at node 3
    vd::nfe = 2;
    vd::inf.allocate(4, 2);
    const int elements[2][4] = {{1, 2, 3, 0}, {5, 6, 7, 8}};
    for (int e = 1; e <= 2; ++e)
        for (int k = 1; k <= 4; ++k) vd::inf(k, e) = elements[e - 1][k - 1];
    const tnw::WrongSignCouplings w = tnw::wrong_sign_control_volume_couplings();
    EXPECT_EQ(w.count, 1);
    EXPECT_NEAR(w.aspect, 10.0 / std::hypot(5.0, 0.1), 1e-12);
    vd::cvolume = vd::fractures = false;
    vd::nfe = 0;
}

// The control-volume pairs of element 1 (a brick or a prism, saturated, no flux limiter) at the
// current heads: the net outflow of each node over the pairs as assembled (the row sums of their
// terms) and over the element's own couplings, and the element matrix. kr: the nodes' relative
// permeabilities (unsaturated); kept: the pass element whose kept shift may serve.
struct NodeFlows {
    int n = 0;
    double pairs[9] = {}, own[9] = {}, largest = 0.0;
    tnw::Mat8 a;
};

NodeFlows node_flows(const tnw::Vec8* kr = nullptr, int kept = 0) {
    const ts::TransCall c = ts::trans_nodes(1);
    tnw::TransElementFactors f;
    tnw::TransRefMatrices tables;
    tnw::TransRefView m;
    const tnw::DispersionTensor d;
    if (c.n == 8) {
        tnw::element_trans_block(1, f, d, 1, 0.0, 0.0, 0.0);
        m = tnw::trans_block_ref_view();
    } else {
        tnw::element_trans_prism(1, f, d, c.nodes, 1, 0.0, 0.0, 0.0, tables);
        m = tnw::trans_ref_view(tables);
    }
    NodeFlows r;
    r.n = c.n;
    r.a.fill(0.0);
    tnw::Mat8 pair;
    pair.fill(0.0);
    tnw::Vec8 co, b, g;
    co.fill(0.0), b.fill(0.0), g.fill(0.0);
    tnw::assembly_advection_trans(0, c.n, c.nodes, c.unk, 1, r.a, b, f, co, g, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                  m, nullptr, &pair, kr, kept);
    for (int i = 1; i <= c.n; ++i)
        for (int j = 1; j <= c.n; ++j) {
            r.pairs[i] += pair(i, j);
            if (j == i) continue;
            const double t = tnw::control_volume_pair_conductance(c.n, i, j, f, m, nullptr, false);
            r.own[i] += (vd::hnew(c.unk(j)) - vd::hnew(c.unk(i))) * t;
        }
    for (int i = 1; i <= c.n; ++i) r.largest = std::max(r.largest, std::fabs(r.own[i]));
    return r;
}

double largest_miss(const NodeFlows& r) {
    double miss = 0.0;
    for (int i = 1; i <= r.n; ++i) miss = std::max(miss, std::fabs(r.pairs[i] - r.own[i]));
    return miss;
}

// Linear heads with one corner raised, on an elongated brick and on a prism over an obtuse
// triangle: both take the two-point pairs (their own couplings pair a node couple positively),
// which on such heads carry other nodal flows than the element's own couplings; the shifted heads
// give back each node's own-coupling flow to 1e-12 of the largest. Unshifted, the pairs miss it
// by far more. The brick's shift is solved from its pairs outside an assembly's scope and by the
// block tables' spectra inside one.
TEST(ControlVolumeHeadShift, PairFlowsAtEachNodeAreTheOwnCouplingsFlows) {
    struct Case {
        const char* name;
        bool prism;
        int raised;
        bool scope;
    };
    for (const Case c : {Case{"brick 10 x 1 x 0.1, pairs' solve", false, 7, false},
                         Case{"brick 10 x 1 x 0.1, spectra", false, 7, true},
                         Case{"prism over an obtuse triangle", true, 5, true}}) {
        SCOPED_TRACE(c.name);
        if (c.prism) {
            const double plan[3][2] = {{0, 0}, {1, 0}, {2.5, 0.5}};
            ts::single_prism(plan);
        } else {
            ts::block_grid(ts::Grid{1, 1, 1, 10.0, 1.0, 0.1});
        }
        ts::element_model();
        ts::transport_model();
        vd::kxx(1) = 2.0, vd::kzz(1) = 0.5;
        vd::cvolume = vd::upstrvel = true;
        for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = 1.0 - 0.03 * vd::x(k) + 0.02 * vd::z(k);
        vd::hnew(c.raised) += 0.2;
        std::optional<tnw::head_shift::Scope> scope;
        if (c.scope) scope.emplace(1, c.prism ? 6 : 8);
        EXPECT_EQ(tnw::head_shift::brick_spectra() != nullptr, c.scope && !c.prism);
        const NodeFlows r = node_flows();
        ASSERT_GT(r.largest, 0.0);
        EXPECT_LE(largest_miss(r), 1e-12 * r.largest);
        scope.reset();
        tnw::head_shift::use = tnw::head_shift::Use::skipped;
        EXPECT_GT(largest_miss(node_flows()), 1e-3 * r.largest);
        tnw::head_shift::use = tnw::head_shift::Use::kept;
        vd::cvolume = vd::upstrvel = false;
    }
}

// Heads linear over a brick give its own and its two-point nodal flows alike to round-off: the
// spectra find nothing to shift, and the pairs are those of the unshifted heads bit for bit.
TEST(ControlVolumeHeadShift, LinearHeadsOverABrickAreNotShifted) {
    ts::block_grid(ts::Grid{1, 1, 1, 3.1, 0.53, 0.047});
    ts::element_model();
    ts::transport_model();
    vd::kxx(1) = 2.3, vd::kzz(1) = 0.7;
    vd::cvolume = vd::upstrvel = true;
    for (int k = 1; k <= vd::nn; ++k)
        vd::hnew(k) = 100.1 - 0.0317 * vd::x(k) + 0.213 * vd::y(k) + 0.0219 * vd::z(k);
    NodeFlows shifted;
    {
        const tnw::head_shift::Scope scope(1, 8);
        const tnw::head_shift::BrickSpectra* spectra = tnw::head_shift::brick_spectra();
        ASSERT_NE(spectra, nullptr);
        tnw::TransElementFactors f;
        tnw::element_trans_block(1, f, tnw::DispersionTensor{}, 1, 0.0, 0.0, 0.0);
        double hh[8] = {}, dh[8] = {};
        const ts::TransCall c = ts::trans_nodes(1);
        for (int k = 1; k <= 8; ++k) hh[k - 1] = vd::hnew(c.unk(k));
        EXPECT_EQ(tnw::head_shift::brick_shift_by_spectra(*spectra, f.fx, f.fy, f.fz, hh, dh), 0);
        hh[6] += 0.2;
        EXPECT_EQ(tnw::head_shift::brick_shift_by_spectra(*spectra, f.fx, f.fy, f.fz, hh, dh), 1);
        shifted = node_flows();
    }
    tnw::head_shift::use = tnw::head_shift::Use::skipped;
    EXPECT_TRUE(ts::same_bits(node_flows().a, shifted.a));
    tnw::head_shift::use = tnw::head_shift::Use::kept;
    vd::cvolume = vd::upstrvel = false;
}

// A dry corner (relative permeability 0: its pairs carry nothing) leaves the other nodes without
// the pairs through it, and no shift of the connected pairs holds for every node: the corner is
// not shifted, nothing becomes infinite or undefined, and the corner takes no flow.
TEST(ControlVolumeHeadShift, DryCornerIsNotShiftedAndCarriesNothing) {
    ts::block_grid(ts::Grid{1, 1, 1, 10.0, 1.0, 0.1});
    ts::element_model();
    ts::transport_model();
    vd::cvolume = vd::upstrvel = true;
    vd::saturated = false;
    vd::upstream = false;
    for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = -0.5 - 0.03 * vd::x(k) - 0.98 * vd::z(k);
    vd::hnew(7) -= 40.0;
    tnw::Vec8 kr;
    kr.fill(1.0);
    kr(7) = 0.0;
    {
        const tnw::head_shift::Scope scope(1, 8);
        const NodeFlows r = node_flows(&kr, 1);
        const tnw::head_shift::Record* k = tnw::head_shift::record(1);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->dh[6], 0.0);
        for (int i = 1; i <= 8; ++i) {
            EXPECT_TRUE(std::isfinite(k->dh[i - 1])) << i;
            for (int j = 1; j <= 8; ++j) EXPECT_TRUE(std::isfinite(r.a(i, j))) << i << " " << j;
        }
        EXPECT_EQ(r.pairs[7], 0.0);
    }
    vd::saturated = true;
    vd::cvolume = vd::upstrvel = false;
}

// A kept shift serves while the flow it was formed on stands, and a new flow gives a new one: the
// element assembled again (each assembly in a scope of its own) at new heads, or with a new
// conductivity at the same heads, is what it is without a kept shift, bit for bit, and its pairs
// carry the new own-coupling flows. A prism over an obtuse triangle keeps its shift (a saturated
// brick forms it by the spectra, in fewer operations than a digest takes).
TEST(ControlVolumeHeadShift, KeptShiftFollowsTheFlow) {
    const double plan[3][2] = {{0, 0}, {1, 0}, {2.5, 0.5}};
    ts::single_prism(plan);
    ts::element_model();
    ts::transport_model();
    vd::cvolume = vd::upstrvel = true;
    for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = 1.0 - 0.03 * vd::x(k) + 0.02 * vd::z(k);
    vd::hnew(5) += 0.2;
    const auto assembled = [] {
        const tnw::head_shift::Scope scope(1, 6);
        return node_flows(nullptr, 1);
    };
    const NodeFlows first = assembled();
    {
        const tnw::head_shift::Scope scope(1, 6);
        ASSERT_TRUE(tnw::head_shift::record(1)->shifted);
    }
    EXPECT_TRUE(ts::same_bits(assembled().a, first.a));
    struct Change {
        const char* what;
        void (*apply)();
    };
    for (const Change c : {Change{"another corner raised", [] { vd::hnew(2) += 0.1; }},
                           Change{"conductivity changed", [] { vd::kxx(1) = 3.0; }}}) {
        SCOPED_TRACE(c.what);
        c.apply();
        const NodeFlows again = assembled(), fresh = node_flows();
        EXPECT_TRUE(ts::same_bits(again.a, fresh.a));
        EXPECT_FALSE(ts::same_bits(again.a, first.a));
        EXPECT_LE(largest_miss(again), 1e-12 * again.largest);
    }
    vd::cvolume = vd::upstrvel = false;
}

// A brick's two-point pairs of conductance factors fx, fy, fz, each pair weighted by w(i, j) (the
// relative permeability of the pair), as the shift's solve takes them; scale the largest.
struct BrickPairs {
    double c[9][9] = {}, scale = 0.0;
};

template <class Weight>
BrickPairs brick_pairs(double fx, double fy, double fz, const Weight& w) {
    BrickPairs p;
    for (int i = 1; i <= 8; ++i)
        for (int j = i + 1; j <= 8; ++j) {
            const double c = -w(i, j) * tnw::two_point_pair_3d(8, i, j, fx, fy, fz, 0.0);
            p.c[i][j] = p.c[j][i] = c;
            p.scale = std::max(p.scale, std::fabs(c));
        }
    return p;
}

// Saturated bricks (every pair of an offset alike) take the closed form, and its shift is the
// elimination's to 1e-12 of the largest, for defects of a raised corner and of random heads.
// Differing relative permeabilities of the nodes weight the pairs of an offset differently: the
// closed form declines, and the elimination decides.
TEST(ControlVolumeHeadShift, BrickClosedFormIsTheEliminationsShift) {
    struct Case {
        const char* name;
        double fx, fy, fz;  // k A / L along each edge
    };
    const Case cases[] = {
        {"cube", 1.0, 1.0, 1.0},
        {"anisotropic cube", 2.0, 0.7, 0.05},
        {"brick 10 x 1 x 0.1", 1.0 * 0.1 / 10.0, 10.0 * 0.1 / 1.0, 10.0 * 1.0 / 0.1},
        {"slice cell 0.025 x 1 x 0.025", 0.025 * 1.0 / 0.025, 0.025 * 0.025 / 1.0, 0.025 * 1.0 / 0.025},
    };
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto saturated = [](int, int) { return 1.0; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const BrickPairs p = brick_pairs(k.fx, k.fy, k.fz, saturated);
        for (int trial = 0; trial < 9; ++trial) {
            // Trial 0: corner 7 raised; its flow leaves over the others alike. Then random ones.
            double d[9] = {}, mean = 0.0;
            for (int i = 1; i <= 8; ++i) {
                d[i] = trial == 0 ? (i == 7 ? 1.0 : 0.0) : unit(random) * p.scale;
                mean += d[i] / 8.0;
            }
            for (int i = 1; i <= 8; ++i) d[i] -= mean;
            double closed[9] = {}, eliminated[9] = {};
            ASSERT_TRUE(tnw::head_shift::solve_brick_shift(p.c, d, p.scale, closed));
            ASSERT_TRUE(tnw::head_shift::solve_shift_by_elimination(8, p.c, d, p.scale, eliminated));
            double largest = 0.0, miss = 0.0;
            for (int i = 1; i <= 8; ++i) {
                largest = std::max(largest, std::fabs(eliminated[i]));
                miss = std::max(miss, std::fabs(closed[i] - eliminated[i]));
            }
            ASSERT_GT(largest, 0.0);
            EXPECT_LE(miss, 1e-12 * largest) << "trial " << trial;
        }
    }
    const double kr[9] = {0, 1.0, 0.8, 0.5, 0.9, 1.0, 0.3, 0.6, 0.95};
    const BrickPairs p = brick_pairs(2.0, 0.7, 0.05, [&](int i, int j) { return std::min(kr[i], kr[j]); });
    double d[9] = {0, 1, -1, 0.5, -0.5, 0.25, 0, -0.25, 0}, dh[9] = {};
    EXPECT_FALSE(tnw::head_shift::solve_brick_shift(p.c, d, p.scale, dh));
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(dh[i], 0.0);
    EXPECT_TRUE(tnw::head_shift::solve_shift(8, p.c, d, p.scale, dh));
}

// With positive couplings removed, a brick whose own dispersion couples a pair positively takes
// the two-point form of its principal factors and keeps the cross terms; a pair left positive is
// dropped. An elongated brick of the column (10 x 1 x 1) with the flow at 45 degrees in x-z
// (dispersivities 1 and 0.1): Dxz = 0.45 |v| couples the x-z diagonals of its faces y = const, one
// of each pair of them negatively (kept), the other positively (dropped). Without the switch the
// element keeps its own form, with positive pairs.
TEST(ControlVolumeCouplings, TwoPointDispersionKeepsItsCrossTermsWithPositiveCouplingsRemoved) {
    ts::block_grid(ts::Grid{1, 1, 1, 10.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model();
    const double v = 0.2, vx = v / std::sqrt(2.0), vz = vx, al = 1.0, at = 0.1;
    vd::vx(1) = vx, vd::vz(1) = vz;
    vd::al.fill(al), vd::at.fill(at), vd::atv.fill(at);
    tnw::DispersionTensor d;
    d.xx = (al * vx * vx + at * vz * vz) / v;
    d.yy = at * (vx * vx + vz * vz) / v;
    d.zz = (at * vx * vx + al * vz * vz) / v;
    d.xz = (al - at) * vx * vz / v;
    tnw::TransElementFactors f;
    tnw::element_trans_block(1, f, d, 1, vx, 0.0, vz);
    vd::cvolume = true;  // at equal heads: no advection terms
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "positive couplings removed" : "own form");
        vd::rem_neg_c = cut;
        const ts::TransCall c = ts::run_trans(1, 1);
        int positive = 0, dropped = 0, crossed = 0;
        for (int i = 1; i <= 8; ++i)
            for (int j = i + 1; j <= 8; ++j) {
                const double cross = f.fdxz * vd::edxz(i, j);
                const double own =
                    f.fdxx * vd::edxx(i, j) + f.fdyy * vd::edyy(i, j) + f.fdzz * vd::edzz(i, j) + cross;
                double w = own;
                if (cut) {
                    w = tnw::two_point_pair_3d(8, i, j, f.fdxx, f.fdyy, f.fdzz, 0.0) + cross;
                    if (w > 1e-20) w = 0.0, ++dropped;
                    if (cross < 0.0 && w == cross) ++crossed;
                }
                if (own > 1e-12) ++positive;
                EXPECT_NEAR(c.a(i, j), w, 1e-14 * std::fabs(f.fdxx)) << i << " " << j;
                EXPECT_NEAR(c.a(j, i), w, 1e-14 * std::fabs(f.fdxx)) << j << " " << i;
            }
        EXPECT_GT(positive, 0);
        if (cut) {
            EXPECT_GT(dropped, 0);
            EXPECT_GT(crossed, 0);
        }
    }
    vd::rem_neg_c = vd::cvolume = false;
    vd::al.fill(0.0), vd::at.fill(0.0), vd::atv.fill(0.0);
}

}  // namespace
