// Advection of a 3-D transport element: the upstream correction of blocks, the pair weights of
// unsaturated control volumes and the flux limiter.
#include "velmora/transport/assembly_advection_trans.h"

#include <gtest/gtest.h>

#include <cmath>

#include "trans_element_fixture.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/flow/pair_weighting.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
namespace rt = tnw::rt;
using ts::Grid;

struct Advection {
    tnw::Mat8 a;
    tnw::Vec8 b, g;
};

// Advection of the first element alone with factors of its integral at velocity v.
Advection advect(double vx, double vy, double vz) {
    const ts::TransCall c = ts::trans_nodes(1);
    tnw::TransElementFactors f;
    tnw::TransRefMatrices m;
    tnw::TetEdgeCoefficients osc;
    const tnw::DispersionTensor d;
    if (c.n == 8) {
        tnw::element_trans_block(1, f, d, 1, vx, vy, vz);
        const rt::Array2<double>* t[9] = {&vd::edxx, &vd::edyy, &vd::edzz, &vd::edxy, &vd::edxz,
                                          &vd::edyz, &vd::evx,  &vd::evy,  &vd::evz};
        for (int k = 0; k < 9; ++k)
            for (int i = 1; i <= 8; ++i)
                for (int j = 1; j <= 8; ++j) m.m[k](i, j) = (*t[k])(i, j);
    } else {
        tnw::element_trans_prism(1, f, d, c.nodes, 1, vx, vy, vz, m);
    }
    tnw::Vec8 co;
    for (int i = 1; i <= c.n; ++i) co(i) = vd::cold(c.unk(i));
    Advection r;
    tnw::assembly_advection_trans(0, c.n, c.nodes, c.unk, 1, r.a, r.b, f, co, r.g, vx * vx, vy * vy, vz * vz,
                                  vx, vy, vz, m, osc);
    return r;
}

TEST(AssemblyAdvectionTrans, UpstreamCorrectionOfBlocksOnly) {
    for (int prism = 0; prism < 2; ++prism) {
        prism ? ts::prism_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0}) : ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
        ts::element_model();
        ts::transport_model();
        const Advection plain = advect(0.3, -0.3, 0.0);
        vd::upstrvel = true;
        vd::almax = vd::betmax = 0.5;
        vd::gammax = 0.0;
        // Factors +0.5 and -0.5 cancel: no correction.
        EXPECT_TRUE(ts::same_bits(advect(0.3, -0.3, 0.0).a, plain.a));
        // Factors of one sign: the block takes the correction, the prism does not.
        const Advection up = advect(0.3, 0.3, 0.0), ref = [] {
            vd::upstrvel = false;
            const Advection r = advect(0.3, 0.3, 0.0);
            vd::upstrvel = true;
            return r;
        }();
        EXPECT_EQ(ts::same_bits(up.a, ref.a), prism == 1);
        if (!prism) {
            EXPECT_DOUBLE_EQ(up.a(1, 1) - ref.a(1, 1), 0.3 * 0.25 * (vd::evxu(1, 1) + vd::evyu(1, 1)) * 0.5);
        }
        vd::upstrvel = false;
    }
}

TEST(AssemblyAdvectionTrans, FluxLimiter) {
    ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model();
    vd::cvolume = vd::flux_limiter = true;
    ts::sized(vd::iups2, vd::nunk, 0);
    for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = 1.0 - vd::x(k);  // flow along +x
    // Concentration falling along the flow; the second upstream point of each x = 0 node is its
    // neighbour above, at the same concentration: a ratio of 0 and pure upstream weighting.
    ts::set_conc(1, [](int n) { return 2.0 - vd::x(n); });
    for (int k = 1; k <= vd::nn; ++k) vd::iups2(k) = k <= 4 ? k + 4 : k - 4;
    Advection r = advect(0, 0, 0);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(r.g(i), 0.0);
    // A second upstream point of higher concentration behind node 1 (unknown 5 at 3 instead of
    // 2): the pair (1, 2) gets the ratio 1 and phi = 1/2; the corrections cancel in the element.
    vd::cnew(5) = 3.0;
    vd::iups2(1) = 5;
    r = advect(0, 0, 0);
    double sum = 0, size = 0;
    for (int i = 1; i <= 8; ++i) {
        sum += r.g(i);
        size += std::fabs(r.g(i));
    }
    EXPECT_GT(size, 0.0);
    EXPECT_NEAR(sum, 0.0, 1e-15);
    EXPECT_NE(r.g(1), 0.0);
    // The old level adds its own correction when its weight is not 0: with the same state at
    // both levels the two halves make the whole.
    vd::cold(5) = 3.0;
    vd::twc = 0.5;
    EXPECT_NEAR(advect(0, 0, 0).g(1), r.g(1), 1e-15);
    vd::cvolume = vd::flux_limiter = false;
}

// The limiter's value on known ratios of the gradients. A brick 2 long in x and 0.5 high, flow
// along +x: of node 1's pairs only the edge to node 2 carries water, F = kxx b c / (4 a) (H1 - H2).
// With the concentration falling by 1 from node 1 to node 2 and the second upstream point (node 5,
// 0.5 away) at c1 + s, the ratio is (2 / 0.5) (-s) / (-1) = 4 s, and g(1) = F phi(4 s) (c2 - c1)
// with phi(r) = r / (1 + r) for r > 0, else 0.
TEST(AssemblyAdvectionTrans, LimiterValueOnKnownRatios) {
    ts::block_grid(Grid{1, 1, 1, 2.0, 1.0, 0.5});
    ts::element_model();
    ts::transport_model();
    vd::cvolume = vd::flux_limiter = true;
    ts::sized(vd::iups2, vd::nunk, 0);
    for (int k = 1; k <= vd::nn; ++k) vd::iups2(k) = k <= 4 ? k + 4 : k - 4;
    for (int k = 1; k <= vd::nn; ++k) vd::hnew(k) = 1.0 - 0.25 * vd::x(k);
    const double flux = vd::kxx(1) * 1.0 * 0.5 / (4.0 * 2.0) * 0.5;
    struct Case {
        double s, phi;
    };
    for (const Case k :
         {Case{0.25, 0.5}, Case{0.75, 0.75}, Case{2.0, 8.0 / 9.0}, Case{0.0, 0.0}, Case{-0.5, 0.0}}) {
        ts::set_conc(1, [](int n) { return 3.0 - 0.5 * vd::x(n); });
        vd::cnew(5) = vd::cnew(1) + k.s;
        EXPECT_NEAR(advect(0, 0, 0).g(1), flux * k.phi * -1.0, 1e-15) << "ratio " << 4.0 * k.s;
    }
    vd::cvolume = vd::flux_limiter = false;
}

// Upstream control volumes on elements longer along the flow than across, or flat across it: each
// pair's flux runs from the higher head to the lower, so a node's equation takes concentrations
// only from nodes upstream of it (A(j, i) < 0 only where H_i > H_j, never A(j, i) > 0), and on
// bricks the pairs carry the element's Darcy flux through its cross-section, k g b c.
TEST(AssemblyAdvectionTrans, UpstreamPairFluxesFollowTheHeadsOnElongatedElements) {
    struct Shape {
        const char* name;
        bool prism, dual;
        Grid g;
    };
    const Shape shapes[] = {{"brick 10 x 1 x 1", false, false, Grid{1, 1, 1, 10.0, 1.0, 1.0}},
                            {"brick 1 x 1 x 0.1", false, false, Grid{1, 1, 1, 1.0, 1.0, 0.1}},
                            {"brick 1 x 0.2 x 1", false, false, Grid{1, 1, 1, 1.0, 0.2, 1.0}},
                            {"prism 1 x 1 x 0.05", true, false, Grid{1, 1, 1, 1.0, 1.0, 0.05}},
                            {"dual-continuum brick 10 x 1 x 1", false, true, Grid{1, 1, 1, 10.0, 1.0, 1.0}}};
    const double gradient = 0.3;
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        s.prism ? ts::prism_grid(s.g) : ts::block_grid(s.g);
        ts::element_model(1, s.dual ? 2 * vd::nn : 0);
        ts::transport_model(1, s.dual);
        vd::kxx(1) = 2.0;
        vd::cvolume = vd::upstrvel = true;
        // The dual continuum's pass: its unknowns behind the porous medium's, at their own heads.
        vd::processing_3d = s.dual ? 3 : 1;
        for (int k = 1; k <= vd::nunk; ++k) vd::hnew(k) = 1.0 - gradient * vd::x(k > vd::nn ? k - vd::nn : k);
        const Advection r = advect(0, 0, 0);
        const ts::TransCall c = ts::trans_nodes(1);
        double through = 0.0;
        for (int i = 1; i <= c.n; ++i)
            for (int j = 1; j <= c.n; ++j) {
                if (i == j) continue;
                const double hi = vd::hnew(c.unk(i)), hj = vd::hnew(c.unk(j));
                EXPECT_LE(r.a(j, i), 0.0) << "row " << j << " column " << i;
                if (r.a(j, i) < 0.0) {
                    EXPECT_GT(hi, hj) << "row " << j << " column " << i;
                }
                if (vd::x(c.nodes(i)) == 0.0 && vd::x(c.nodes(j)) > 0.0) through -= r.a(j, i);
            }
        if (!s.prism) {
            EXPECT_NEAR(through, 2.0 * gradient * s.g.dy * s.g.dz, 1e-14);
        }
        vd::cvolume = vd::upstrvel = false;
        vd::processing_3d = 1;
    }
}

TEST(AssemblyAdvectionTrans, UnsaturatedControlVolumesWeightPairsAsTheFlowElement) {
    ts::block_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0});
    ts::element_model();
    ts::transport_model();
    const bool saturated = vd::saturated;
    vd::cvolume = true;
    vd::saturated = false;
    // Heads from wet to very dry, so that every pair has its own weight and some a weight below
    // the floor of the logarithmic mean.
    const double h[8] = {-0.05, -0.4, -1.5, -0.9, -60.0, -0.2, -3.0, -400.0};
    for (int k = 1; k <= 8; ++k) vd::hnew(k) = h[k - 1];
    struct Case {
        bool upstream, harmonic;
    };
    for (const Case k : {Case{false, false}, Case{true, false}, Case{true, true}}) {
        vd::upstream = k.upstream;
        vd::uwharmonic = k.harmonic;
        vd::upwfactor = 0.3;
        const ts::TransCall c = ts::trans_nodes(1);
        tnw::Vec8 hv, zt, kr;
        for (int i = 1; i <= 8; ++i) {
            hv(i) = vd::hnew(c.unk(i));
            zt(i) = vd::elev(c.nodes(i));
            kr(i) = tnw::kr_from_sw(1, tnw::sw_from_pw(1, hv(i)));
        }
        tnw::IMat8 up;
        tnw::Mat8 w;
        tnw::weighting_krw(hv, zt, up, w, kr, 8);
        tnw::TransElementFactors f;
        tnw::element_trans_block(1, f, tnw::DispersionTensor{}, 1, 0, 0, 0);
        const Advection r = advect(0, 0, 0);
        // Central fluxes (no upstream velocity weighting): pair (i, j) alone adds half its flux
        // into A(i, j). The unit cube keeps its own couplings, none of them positive.
        for (int i = 1; i <= 8; ++i)
            for (int j = i + 1; j <= 8; ++j) {
                const double t = f.fx * vd::edxx(i, j) + f.fy * vd::edyy(i, j) + f.fz * vd::edzz(i, j);
                const double q = 0.5 * w(i, j) * (hv(j) + zt(j) - hv(i) - zt(i)) * t;
                EXPECT_NEAR(r.a(i, j), q, 1e-14 * std::fabs(q))
                    << i << " " << j << " upstream " << k.upstream;
            }
    }
    vd::upstream = vd::uwharmonic = false;
    vd::cvolume = false;
    vd::saturated = saturated;
}

}  // namespace
