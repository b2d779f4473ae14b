// Kinetic biodegradation at one node against closed forms (first order, Monod, phase exchange),
// the analytic Jacobian against differences of the right-hand side, the transport rate taken from
// the exchange term, and the stops on integrator failure and unusable input.
#include "velmora/chemistry/nit1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "velmora/chemistry/chemistry_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::batch;

// S -> P of first order, S its own bacterium: S = S0 exp(-vmax t).
void first_order(double s0) {
    batch(2, 1);
    vd::vmax(1) = 0.2;
    vd::yieldinit(1, 1) = -1.0, vd::yieldinit(1, 2) = 1.0;
    vd::cold(1) = s0;
}

TEST(Nit1, FirstOrderDecayOverSteps) {
    const double s0 = 3.0, step = 0.5;
    first_order(s0);
    for (int miter : {1, 2}) {
        vd::miter = miter;
        vd::cold(1) = s0, vd::cold(2) = 0.0;
        for (int n = 1; n <= 4; ++n) {
            double t = n * step, dt = step;
            nit1(t, dt);
            const double s = s0 * std::exp(-0.2 * t);
            EXPECT_NEAR(vd::cnew(1), s, 1e-6 * s0) << "step " << n;
            EXPECT_NEAR(vd::cnew(2), s0 - s, 1e-6 * s0) << "step " << n;
            vd::cold(1) = vd::cnew(1), vd::cold(2) = vd::cnew(2);
            vd::first_timestep = false;
        }
    }
    EXPECT_EQ(vd::hdt, vd::hdtmax);  // the start step grows by half per call up to its ceiling
}

TEST(Nit1, MonodWithConstantBiomass) {
    // Species B (bacterium, constant) and S: dS/dt = -vmax B S / (K + S).
    batch(2, 1);
    const double vmax = 0.5, b = 2.0, k = 0.7, s0 = 1.5, t = 1.0;
    vd::vmax(1) = vmax;
    vd::dmonod(1, 2) = k;
    vd::yieldinit(1, 2) = -1.0;
    vd::cold(1) = b, vd::cold(2) = s0;
    double tt = t, dt = t;
    nit1(tt, dt);
    const double s = vd::cnew(2);
    EXPECT_EQ(vd::cnew(1), b);
    EXPECT_NEAR(k * std::log(s0 / s) + s0 - s, vmax * b * t, 1e-6);
}

TEST(Nit1, PhaseExchangeRelaxesAndKeepsMass) {
    batch(2, 0);
    vd::phase(2) = 2;
    vd::exspec(1) = 2;
    vd::exchc(1) = 0.3;
    vd::volume(1, 1) = 0.4, vd::volume(2, 1) = 0.1;
    vd::cold(1) = 1.0, vd::cold(2) = 5.0;
    double t = 2.0, dt = 2.0;
    nit1(t, dt);
    const double diff = (1.0 - 5.0) * std::exp(-0.3 * (1.0 / 0.4 + 1.0 / 0.1) * 2.0);
    EXPECT_NEAR(vd::cnew(1) - vd::cnew(2), diff, 1e-6);
    EXPECT_NEAR(0.4 * vd::cnew(1) + 0.1 * vd::cnew(2), 0.4 * 1.0 + 0.1 * 5.0, 1e-9);
}

TEST(Nit1, TransportRateIsTheExchangeTermOverThePoreVolume) {
    // No reaction: the phase-1 species changes by cexch / V over the step.
    batch(1, 0);
    vd::nodal_3d_volume_voids(1) = 2.0;
    vd::cold(1) = 1.0;
    vd::cexch(1) = 0.4;
    double t = 0.5, dt = 0.5;
    nit1(t, dt);
    EXPECT_NEAR(vd::cnew(1), 1.0 + 0.4 / 2.0 * 0.5, 1e-9);
    // A node without pore volume gets no transport rate; a prescribed node is not touched.
    vd::nodal_3d_volume_voids(1) = 0.0;
    nit1(t, dt);
    EXPECT_NEAR(vd::cnew(1), 1.0, 1e-12);
    vd::icc(1) = 1;
    vd::cnew(1) = -7.0;
    nit1(t, dt);
    EXPECT_EQ(vd::cnew(1), -7.0);
}

// A system that exercises every rate and exchange term of the Jacobian.
void rich_system() {
    batch(6, 2);
    vd::calckap = true;
    vd::dmaxkap = 3.0;
    // Reaction 1 by bacterium 1 on substrate 2 with inhibitor 3, growing; reaction 2 by
    // bacterium 6 on 2, not growing.
    vd::bacterium(1) = 1, vd::bacterium(2) = 6;
    vd::growth(1) = 1;
    vd::vmax(1) = 0.8, vd::vmax(2) = 0.4;
    vd::bactspec(1) = vd::bactspec(6) = 1;
    vd::dmonod(1, 2) = 0.5, vd::dinhibit(1, 3) = 0.2, vd::dmonod(2, 2) = 0.3, vd::dmonod(2, 3) = 0.9;
    vd::yield(1, 2) = -1.5, vd::yield(1, 3) = 0.4, vd::yield(2, 2) = -1.0, vd::yield(2, 6) = 0.2;
    // 2 sorbs onto 4 (phase 3); NAPL 5 (phase 4) dissolves into 3.
    vd::phase(4) = 3, vd::phase(5) = 4;
    vd::exspec(4) = 2, vd::exchc(4) = 0.6, vd::dblkd(4) = 0.25, vd::bdens(1) = 1.6;
    vd::exspec(5) = 3, vd::exchc(5) = 0.05, vd::csat(5) = 2.0;
    vd::exspec(2) = 3, vd::exchc(2) = 0.1;  // plain exchange of two aqueous species
    vd::volume(1, 1) = 0.3, vd::volume(3, 1) = 0.7, vd::volume(4, 1) = 0.05;
    comp_index();
}

TEST(Nit1, JacobianMatchesCentralDifferences) {
    rich_system();
    const int n = 6;
    const std::vector<std::vector<double>> states = {
        {0.7, 0.9, 0.3, 0.2, 1.0, 0.4},   // NAPL dissolving
        {0.7, 0.9, 2.5, 0.2, 1.0, 0.4},   // partner above the solubility
        {0.7, -0.2, 0.3, 0.2, 1.0, 0.4},  // a slightly negative Monod species
    };
    for (const auto& y : states) {
        std::vector<double> pd(n * n), fp(n), fm(n);
        fcnj(n, y.data(), pd.data(), 1);
        for (int k = 0; k < n; ++k) {
            std::vector<double> yp = y, ym = y;
            const double h = 1e-6;
            yp[k] += h, ym[k] -= h;
            fcn(n, yp.data(), fp.data(), 1);
            fcn(n, ym.data(), fm.data(), 1);
            for (int r = 0; r < n; ++r) {
                const double fd = (fp[r] - fm[r]) / (2 * h);
                EXPECT_NEAR(pd[k * n + r], fd, 1e-6 * (1.0 + std::fabs(fd)))
                    << "state y3 " << y[2] << " y2 " << y[1] << " row " << r << " column " << k;
            }
        }
    }
}

TEST(Nit1, ThresholdEntries) {
    rich_system();
    const int n = 6;
    std::vector<double> pd(n * n), f(n);
    // Substrate 2 at exactly 0: the rate is 0 and its entry is the rate without its factor over K.
    std::vector<double> y = {0.7, 0.0, 0.3, 0.2, 1.0, 0.4};
    fcnj(n, y.data(), pd.data(), 1);
    fcn(n, y.data(), f.data(), 1);
    double without = 0.0;
    const double btot = 0.7 + 0.4;
    bacgrowth(without, btot, 1, 2, n, y.data());
    // Row of bacterium 1 (growth), column 2: only reaction 1's derivative.
    EXPECT_NEAR(pd[1 * n + 0], without / 0.5, 1e-15);
    EXPECT_GT(without, 0.0);
    // NAPL at 0 does not dissolve however far the partner lies below the solubility.
    y = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    fcn(n, y.data(), f.data(), 1);
    EXPECT_EQ(f[4], 0.0);
    EXPECT_EQ(f[2], 0.0);
    // The partner at the solubility keeps only the small coupling of the pattern.
    y = {0.0, 0.0, 2.0, 0.0, 1.0, 0.0};
    fcnj(n, y.data(), pd.data(), 1);
    EXPECT_EQ(pd[2 * n + 4], 1.0e-20);
}

TEST(Nit1, NaplSolubilityFollowsTheComposition) {
    batch(3, 0);
    vd::napl_interaction = true;
    vd::phase(1) = vd::phase(2) = 4;
    vd::cmolfac(1) = 1, vd::cmolfac(2) = 3;
    vd::csatmax(1) = 10.0, vd::csatmax(2) = 4.0;
    vd::cold(1) = 2.0, vd::cold(2) = 1.0;
    double t = 0.1, dt = 0.1;
    nit1(t, dt);
    EXPECT_NEAR(vd::csat(1), 10.0 * 2.0 / 5.0, 1e-15);
    EXPECT_NEAR(vd::csat(2), 4.0 * 3.0 / 5.0, 1e-15);
    // Weights summing to 0: nothing dissolves.
    vd::cmolfac(1) = vd::cmolfac(2) = 0;
    vd::exspec(1) = 3, vd::exchc(1) = 1.0;
    nit1(t, dt);
    EXPECT_EQ(vd::csat(1), 0.0);
    EXPECT_EQ(vd::cnew(3), 0.0);
    EXPECT_EQ(vd::cnew(1), 2.0);
}

TEST(Nit1, StopsOnIntegratorFailureAndUnusableInput) {
    struct Case {
        const char* what;
        void (*set)();
        const char* message;
    };
    const Case cases[] = {
        {"start step 0", [] { vd::hdt = 0.0; },
         "Error in DGEAR, ier: 135, node: 1, time: 0.500000000000000\n"},
        {"meth", [] { vd::meth = 3; }, "meth must be 1 or 2, read 3"},
        {"miter", [] { vd::miter = 4; }, "miter must lie in -2..3, read 4"},
        {"tol", [] { vd::tol = 0.0; }, "tol must be positive, read 0"},
        {"phase", [] { vd::phase(2) = 5; }, "species 2 (yield) reacts but has phase 5, not 1-4"},
    };
    for (const Case& c : cases) {
        first_order(1.0);
        c.set();
        testing::ChildResult out = testing::run_in_child([] {
            double t = 0.5, dt = 0.5;
            nit1(t, dt);
        });
        EXPECT_TRUE(out.exited) << c.what;
        EXPECT_EQ(out.status, 1) << c.what;
        EXPECT_NE(out.err.find(c.message), std::string::npos) << c.what << ": " << out.err;
    }
}

}  // namespace
}  // namespace tnw
