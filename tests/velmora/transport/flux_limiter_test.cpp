// The flux limiter of control-volume advection on a column of two flat bricks under upward flow:
// its value on known ratios of gradients, whichever node of the sheet below stands behind the
// upstream node.
#include <gtest/gtest.h>

#include <cmath>

#include "trans_element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assembly_advection_trans.h"

namespace {

namespace vd = tnw::vr_data;
namespace ts = tnw::testing;
using ts::Grid;

constexpr double kDz = 0.1;

// Node k of the upper brick's bottom sheet (1..4) and of its top sheet, on the grid of
// 1 x 1 x 2 cells: nodes 1..4 at z = 0, 5..8 at z = kDz, 9..12 at z = 2 kDz.
constexpr int kMid = 5, kTop = 9;

// The limiter vector and the matrix of the upper brick's advection, implicit (twc 1), with the
// flow v along +z that the heads drive.
struct Advected {
    tnw::Mat8 a;
    tnw::Vec8 b, g;
};

Advected advect_upper(double v) {
    const ts::TransCall c = ts::trans_nodes(2);
    tnw::TransElementFactors f;
    tnw::TransRefMatrices m;
    tnw::TetEdgeCoefficients osc;
    const tnw::DispersionTensor d;
    tnw::element_trans_block(2, f, d, 1, 0.0, 0.0, v);
    const tnw::rt::Array2<double>* t[9] = {&vd::edxx, &vd::edyy, &vd::edzz, &vd::edxy, &vd::edxz,
                                           &vd::edyz, &vd::evx,  &vd::evy,  &vd::evz};
    for (int k = 0; k < 9; ++k)
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) m.m[k](i, j) = (*t[k])(i, j);
    tnw::Vec8 co;
    for (int i = 1; i <= c.n; ++i) co(i) = vd::cold(c.unk(i));
    Advected r;
    tnw::assembly_advection_trans(0, c.n, c.nodes, c.unk, 1, r.a, r.b, f, co, r.g, 0.0, 0.0, v * v, 0.0, 0.0,
                                  v, m, osc);
    return r;
}

// Every pair from the upper brick's bottom sheet carries the step c_mid - c_low into it and the
// step c_top - c_mid across it. The limiter adds F phi (c_top - c_mid) over the pairs leaving a
// bottom node, phi = rho / (1 + rho) for a ratio of gradients rho > 0 and 0 otherwise; the fluxes
// leaving the node sum to its diagonal of the implicit upstream matrix.
TEST(FluxLimiter, ValueOnKnownRatiosWhateverSecondUpstreamPoint) {
    struct Case {
        const char* what;
        int behind;         // the second upstream point of every bottom-sheet node of the upper brick
        double low_z;       // height of the lowest sheet (0 on the regular grid)
        double c_low, phi;  // its concentration; the limiter value that follows
    };
    // c_mid = 2, c_top = 1 throughout: a step of -1 across the pairs.
    const Case cases[] = {
        {"ratio 1, point straight below", 1, 0.0, 3.0, 0.5},
        {"ratio 1, point at the far corner below", 4, 0.0, 3.0, 0.5},
        {"ratio 1, point at the near corner below", 2, 0.0, 3.0, 0.5},
        {"ratio 3, point at the far corner below", 4, 0.0, 5.0, 0.75},
        {"ratio 1 over a lower cell twice as tall", 1, -kDz, 4.0, 0.5},
        {"ratio 1/2 over a lower cell twice as tall, far corner", 4, -kDz, 3.0, 1.0 / 3.0},
        {"ratio -1/2: a peak at the upstream node", 1, 0.0, 1.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ts::block_grid(Grid{1, 1, 2, 1.0, 1.0, kDz});
        ts::element_model();
        ts::transport_model();
        for (int k = 1; k <= 4; ++k) vd::z(k) = c.low_z;
        vd::cvolume = vd::flux_limiter = true;
        ts::sized(vd::iups2, vd::nunk, 0);
        for (int k = 1; k <= vd::nn; ++k) {
            vd::hnew(k) = 1.0 - vd::z(k);  // flow up
            vd::iups2(k) = k;
        }
        for (int k = kMid; k < kTop; ++k) vd::iups2(k) = c.behind;
        ts::set_conc(1, [&](int n) { return n < kMid ? c.c_low : n < kTop ? 2.0 : 1.0; });
        const Advected r = advect_upper(1.0);
        // Local nodes 1..4 of the upper brick are its bottom sheet.
        for (int i = 1; i <= 4; ++i) {
            ASSERT_GT(r.a(i, i), 0.0);
            EXPECT_NEAR(r.g(i), r.a(i, i) * c.phi * -1.0, 1e-12 * r.a(i, i)) << "local node " << i;
        }
        vd::cvolume = vd::flux_limiter = false;
    }
}

}  // namespace
