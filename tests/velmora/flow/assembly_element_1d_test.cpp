#include "velmora/flow/assembly_element_1d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "line_fixture.h"

namespace {

namespace vd = tnw::vr_data;

using tnw::testing::line_model;

struct Element {
    int nodes[8], unk[8], pmu[2], olfu[2];
    double h[8], ho[8], a[8][8], b[8], d[8], pmh[2], gpm[8] = {}, qpm[8] = {}, jpm[8][2] = {}, olfh[2],
                                                     golf[8] = {}, qolf[8] = {}, jolf[8][2] = {}, len = 0,
                                                     g[8], hh[8];
};

Element run(bool couple_pm = false) {
    Element e;
    tnw::assembly_element_1d(1, e.nodes, e.unk, e.h, e.ho, e.a, e.b, e.d, couple_pm, e.pmu, e.pmh, e.gpm,
                             e.qpm, e.jpm, false, e.olfu, e.olfh, e.golf, e.qolf, e.jolf, e.len, e.g, e.hh);
    return e;
}

// Residuals of the two rows (minus the right-hand side of the Newton form) at the 1-D heads h3, h4.
void residuals(double h3, double h4, double* r) {
    vd::hnew(3) = h3;
    vd::hnew(4) = h4;
    const Element e = run();
    r[0] = -e.b[0];
    r[1] = -e.b[1];
}

struct JacobianCase {
    const char* name;
    int domain;
    int law;             // pipe flow law: 1 laminar, 2 Hazen-Williams, 3 Manning
    double obstruction;  // channel obstruction height
    double h3, h4, o3, o4;
    double increment = 1e-6;  // the Newton increment, below the depths of a nearly dry channel
};

// The one-sided Jacobian of each domain against central differences of the residuals, in which the
// upstream node is chosen again by the perturbed heads, and the friction laws that divide by a
// power of the head gradient see the gradient of the raised head (the element drops by 1 over its
// 4 m, so the gradient is well above its floor).
TEST(AssemblyElement1d, JacobianMatchesCentralDifferencesOfTheResiduals) {
    const JacobianCase cases[] = {
        {"well, laminar, partly full", 6, 1, 0.0, -0.3, -0.6, -0.4, -0.5},
        {"well, Manning, upstream node 2", 6, 3, 0.0, -1.4, 0.3, -1.2, 0.1},
        {"tile, Hazen-Williams, upstream node 2", 7, 2, 0.0, -0.9, 0.4, -0.8, -0.2},
        {"channel, rectangle below the obstructions", 5, 0, 0.5, 0.35, 0.25, 0.3, 0.3},
        {"channel, upstream node 2", 5, 0, 0.5, 0.2, 1.4, 0.3, 1.3},
        {"channel, nearly dry", 5, 0, 0.0, 2e-3, 1e-3, 3e-3, 1e-3, 1e-8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        line_model(c.domain);
        vd::welltype = {c.law};
        vd::tiletype = {c.law};
        vd::chanobstructstor = {c.obstruction};
        vd::epsilon = c.increment;
        vd::epsinv = 1.0 / c.increment;
        vd::hold(3) = c.o3;
        vd::hold(4) = c.o4;
        vd::hnew(3) = c.h3;
        vd::hnew(4) = c.h4;
        const Element e = run();
        const double step = 1e-5;
        double jac[2][2];
        for (int j = 0; j < 2; ++j) {
            double rp[2], rm[2];
            residuals(c.h3 + (j == 0 ? step : 0), c.h4 + (j == 1 ? step : 0), rp);
            residuals(c.h3 - (j == 0 ? step : 0), c.h4 - (j == 1 ? step : 0), rm);
            for (int i = 0; i < 2; ++i) jac[i][j] = (rp[i] - rm[i]) / (2 * step);
        }
        double big = 0.0;
        for (auto& row : jac) big = std::max({big, std::abs(row[0]), std::abs(row[1])});
        ASSERT_GT(big, 0.0);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_NEAR(e.a[i][j], jac[i][j], 1e-4 * big) << i << "," << j;
    }
}

TEST(AssemblyElement1d, SaturatedRunKeepsTheUpstreamConductanceAndLinearExchange) {
    line_model(6);
    vd::saturated = true;
    vd::hnew = {5.0, 1.0, 3.0, 3.0};  // equal heads: node 1 upstream
    vd::hold = {5.0, 1.0, 2.0, 4.0};
    const Element e = run(true);
    const double c = 0.01 * 1000 * 9.81 / 8e-3 * (3.14159265358979323846 * 0.01) / e.len;
    EXPECT_NEAR(e.a[0][0], c, 1e-9 * c);
    EXPECT_DOUBLE_EQ(e.a[0][1], -e.a[0][0]);
    EXPECT_DOUBLE_EQ(e.a[1][0], -e.a[0][0]);
    EXPECT_DOUBLE_EQ(e.a[1][1], e.a[0][0]);
    // Storage: d = X s F and b = d ho.
    EXPECT_DOUBLE_EQ(e.b[0], e.d[0] * 2.0);
    EXPECT_DOUBLE_EQ(e.b[1], e.d[1] * 4.0);
    // Exchange with relative permeability 1: G = K A / b with A half the screen surface.
    const double g = 1e-3 * (2 * 3.14159265358979323846 * 0.1 * 0.5 * e.len) / 0.05;
    EXPECT_NEAR(e.gpm[0], g, 1e-12 * g);
    EXPECT_NEAR(e.qpm[0], g * (5.0 - 3.0), 1e-12);
    EXPECT_EQ(e.jpm[0][0], 0.0);  // no derivatives in a saturated run

    vd::steady_state = true;
    const Element s = run();
    EXPECT_EQ(s.b[0], 0.0);
    EXPECT_EQ(s.d[1], 0.0);
}

// A pipe filled with porous material of porosity 0.3 drains, partly full: its water lies in the
// pores, so the storage of its solved row (residual less the flux) is the balance pass's storage
// change, porosity times the change of the filling's saturation plus the compressive part, and its
// Newton derivatives are those of that residual. Open pipes store the change of the fill alone.
TEST(AssemblyElement1d, FilledPipeStoresPorosityTimesItsFill) {
    struct Case {
        const char* name;
        int domain;
        bool filled;
    };
    for (const Case& c :
         {Case{"filled well", 6, true}, Case{"filled tile", 7, true}, Case{"open well", 6, false}}) {
        SCOPED_TRACE(c.name);
        line_model(c.domain);
        (c.domain == 6 ? vd::wellinfilled : vd::tileinfilled) = {std::uint8_t{c.filled}};
        vd::kxx = {5e-5};
        vd::stor = {1e-4};
        vd::por = {0.3f};
        vd::mprops_unsat_type = {1};
        vd::trans_press = {-1.0};
        vd::hold = {0.0, 0.0, -0.2, -0.3};
        vd::hnew = {0.0, 0.0, -0.4, -0.6};
        const Element e = run();
        // The storage of each row: the residual less the flux through the element (round-off of
        // the flux, large in an open pipe).
        const double h[2] = {-0.4, -0.6}, zz[2] = {1.0, 0.0};
        vd::do_mass_balance = true;
        const Element m = run();
        vd::do_mass_balance = false;
        const double flux0 = m.a[0][0] * (h[0] + zz[0]) + m.a[0][1] * (h[1] + zz[1]);
        const double flux[2] = {flux0, -flux0};
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(m.g[i], 0.0);
            EXPECT_NEAR(-e.b[i] - flux[i], m.g[i], 1e-12 * std::max(std::abs(m.g[i]), std::abs(flux0))) << i;
        }
        // The Newton derivatives are those of this residual.
        const double step = 1e-5;
        double rp[2], rm[2];
        residuals(h[0] + step, h[1], rp);
        residuals(h[0] - step, h[1], rm);
        const double j00 = (rp[0] - rm[0]) / (2 * step);
        EXPECT_NEAR(e.a[0][0], j00, 1e-4 * std::abs(j00));
    }
}

// The screen exchange derivatives against central differences of the exchange rate, on both sides
// of the switch of the relative permeability (well above or below the porous medium).
TEST(AssemblyElement1d, ScreenExchangeDerivatives) {
    for (double pm : {-0.1, -2.0}) {
        SCOPED_TRACE(pm);
        line_model(6);
        vd::hnew = {pm, pm, -0.5, -0.5};
        vd::hold = {pm, pm, -0.5, -0.5};
        const Element e = run(true);
        const double step = 1e-5;
        auto q = [&](int unknown, double dh) {
            vd::hnew(unknown) += dh;
            const double v = run(true).qpm[0];
            vd::hnew(unknown) -= dh;
            return v;
        };
        const double d_own = (q(3, step) - q(3, -step)) / (2 * step);
        const double d_pm = (q(1, step) - q(1, -step)) / (2 * step);
        EXPECT_NEAR(e.jpm[0][0], -d_own, 1e-4 * std::abs(d_own) + 1e-12);
        EXPECT_NEAR(e.jpm[0][1], -d_pm, 1e-4 * std::abs(d_pm) + 1e-12);
    }
}

// A channel incised below the ground exchanges at its water level, its depth less the incision:
// a channel 1.2 deep incised 1.0 stands 0.2 above the ground, below a porous medium at pressure
// head 0.5 and below the bank (0.5) under overland water 0.9 deep, so both exchanges run into
// the channel; taken at its depth it would stand above both and lose water to them.
TEST(AssemblyElement1d, ChannelExchangesAtItsDepthLessTheIncision) {
    line_model(5);
    vd::nunk = 6;
    vd::olf_scheme = 1;
    vd::link_pm2olf = {5, 6};
    vd::chanincisiondepth = {1.0};
    vd::hnew = {0.5, 0.5, 1.2, 1.2, 0.9, 0.9};
    vd::hold = vd::hnew;
    Element e;
    tnw::assembly_element_1d(1, e.nodes, e.unk, e.h, e.ho, e.a, e.b, e.d, true, e.pmu, e.pmh, e.gpm, e.qpm,
                             e.jpm, true, e.olfu, e.olfh, e.golf, e.qolf, e.jolf, e.len, e.g, e.hh);
    const double hb = 0.5, ho = 0.9, g2 = 2.0 * vd::grav;
    const double weir = 4.0 / 3.0 * 0.6 * e.len / 2.0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.olfu[i], 5 + i);
        // Porous medium: its conductance times the head above the channel level 1.2 - 1.0.
        ASSERT_GT(e.gpm[i], 0.0);
        EXPECT_NEAR(e.qpm[i], e.gpm[i] * (0.5 - (1.2 - 1.0)), 1e-12 * e.gpm[i]);
        // Overland: free overfall over the bank into the channel, its level below the bank.
        EXPECT_NEAR(e.qolf[i], weir * (ho - hb) * std::sqrt(g2 * (ho - hb)), 1e-12);
        EXPECT_GT(e.qolf[i], 0.0);
    }
}

}  // namespace
