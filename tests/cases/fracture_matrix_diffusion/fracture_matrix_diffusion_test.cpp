// A tracer carried along a single parallel-plate fracture in a porous matrix that takes it up by
// diffusion.
//
// A horizontal fracture of aperture 2b = 1e-3 m and length L = 1 m lies on the middle node sheet of
// a block 1 m long, 0.01 m wide and 2 H = 0.063 m thick, the matrix cells graded from 5e-5 m at the
// fracture by a factor 1.3 outwards (20 a side). Held heads along x = 0 (1 m) and x = L (0 m) and a
// fracture conductivity of 1 m/s give v = 1 m/s in the fracture (porosity 1); the matrix, of
// conductivity 1e-9 m/s, carries no flow worth the name (1e-8 m/s of pore velocity). The tracer
// enters the fracture at c0 = 1 held at x = 0 into water free of it. In the fracture
// D = alpha_L v + D0 = 0.01 + 5e-5 m^2/s; in the matrix (porosity theta = 0.1, tortuosity 1) the
// tracer diffuses with D' = D0 = 5e-5 m^2/s.
//
// Source: the closed form of a fracture with diffusion into an infinite matrix on either side
// (diffusion in the matrix across the fracture only). In the Laplace domain, with
// P = p + (theta sqrt(D' p)) / b,
//     c(x, p) = (c0 / p) exp(-2 P x / (v + sqrt(v^2 + 4 D P))),
// inverted numerically at each point. The matrix diffuses along x as well, which the closed form
// leaves out: the tracer enters it within sqrt(D' t) < 6e-3 m of the fracture, where its gradients
// along x, spread over the fracture's dispersion length 2 sqrt(D t) > 0.1 m, are some 3e-3 of those
// across. The block's outer faces lie 5.7 sqrt(D' t) from the fracture at the last time (the
// matrix concentration there below 1e-4 c0) and the fracture's outlet 5 sqrt(D t) beyond the
// front, so the infinite matrix and the half-line both hold.
//
// Tolerance, fixed from the discretisation before the run: the steps are fully implicit (the
// matrix cells at the fracture are stiff, D' dt / h^2 = 50, on which Crank-Nicolson rings), with
// Courant number v dt / dx = 0.25 and grid Peclet number v dx / D = 1 in the fracture. The
// implicit step adds the numerical dispersion v^2 dt / 2 = 0.125 D, worth at most
// 0.125 max|dc / d ln D| = 0.125 x 0.12 = 0.015 c0 on a front of advection and dispersion alone;
// Galerkin elements at grid Peclet number 1 add about 0.002 c0 (the column case's); the first
// matrix cells store theta h, 0.005 of the fracture's 2b, before the tracer has reached through
// them, about 0.005 c0 where the front arrives. Together 0.025 c0 along the fracture at t = 0.3 s
// and 0.6 s. Without the matrix the fracture's concentrations would differ from these by 0.5 c0 and more,
// so the case tells an exchange that works from one that does not. On the fine mesh (every spacing
// and the step halved) the error falls at the implicit step's first order: by 1.6 at least.
//
// Run alone: ctest -R FractureMatrixDiffusion (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/laplaceinversion.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;
using Cx = std::complex<double>;

constexpr double kLength = 1.0, kWidth = 0.01, kAperture = 1.0e-3;
constexpr double kV = 1.0, kAlpha = 0.01, kD0 = 5.0e-5, kTheta = 0.1, kMatrixK = 1.0e-9;
constexpr double kD = kAlpha * kV + kD0;
constexpr double kTimes[] = {0.3, 0.6};
constexpr double kTolerance = 0.025, kFall = 1.6;

// The discretisation: cells along the fracture, matrix cells a side (the first one h1 thick, each
// next one g times the last), and the step.
struct Mesh {
    int cells = 100;
    int matrix = 20;
    double h1 = 5.0e-5, g = 1.3;
    double dt = 0.0025;
};

Mesh fine(const Mesh& m) {
    const double r = std::sqrt(m.g);
    return {2 * m.cells, 2 * m.matrix, m.h1 / (1.0 + r), r, m.dt / 2.0};
}

// The fracture's concentration at x and t: with exchange false the fracture alone.
double closed_form(double x, double t, bool exchange = true) {
    const double beta = exchange ? kTheta * std::sqrt(kD0) / (0.5 * kAperture) : 0.0;
    return invert_laplace(
        [&](Cx p) {
            const Cx P = p + beta * std::sqrt(p);
            return std::exp(-2.0 * P * x / (kV + std::sqrt(kV * kV + 4.0 * kD * P))) / p;
        },
        t);
}

// The inversion on transforms whose originals are known: an exponential, the diffusion of a held
// value into a half-space (erfc) and the fracture alone (advection and dispersion on a half-line
// with a held inlet), whose closed form the exchange term reduces to.
TEST(FractureMatrixDiffusion, LaplaceInversionRecoversKnownOriginals) {
    EXPECT_NEAR(invert_laplace([](Cx p) { return 1.0 / (p + 2.0); }, 0.7), std::exp(-1.4), 1e-10);
    EXPECT_NEAR(invert_laplace([](Cx p) { return std::exp(-0.5 * std::sqrt(p)) / p; }, 0.3),
                std::erfc(0.5 / (2.0 * std::sqrt(0.3))), 1e-10);
    for (double x : {0.05, 0.3, 0.45}) {
        const double t = 0.3, s = 2.0 * std::sqrt(kD * t);
        const double exact =
            0.5 * (std::erfc((x - kV * t) / s) + std::exp(kV * x / kD) * std::erfc((x + kV * t) / s));
        EXPECT_NEAR(closed_form(x, t, false), exact, 1e-9) << x;
    }
    // Matrix diffusion holds the tracer back: behind the front the fracture stays below c0.
    EXPECT_LT(closed_form(0.3, 0.6), closed_form(0.3, 0.6, false) - 0.3);
}

// Node (i, j, k) of the block (1-based: i along the fracture, j across, k up).
int node(const Mesh& m, int i, int j, int k) {
    return (k - 1) * 2 * (m.cells + 1) + (j - 1) * (m.cells + 1) + i;
}

CaseModel fractured_block(const Mesh& m) {
    const int nx = m.cells + 1, nz = 2 * m.matrix + 1, mid = m.matrix + 1;
    vd::prefix = "a";
    block_model(nx, 2, nz);
    add_fracture(2, mid);
    finish_model();
    run_settings();
    vd::inactive.fill(0);
    vd::kxx.fill(kMatrixK), vd::kyy.fill(kMatrixK), vd::kzz.fill(kMatrixK);
    vd::por.fill(static_cast<float>(kTheta));
    vd::frack(1) = kV * kLength;  // conductivity 1 m/s under the head drop of 1 m over L
    vd::fracyes(1) = 0;
    vd::frack_depth_table = false;
    vd::fzpor(1) = 1.0;
    vd::ap.fill(kAperture);
    // Room for the fill of the factorisation of a block a node sheet wide.
    vd::nja = 100 * vd::nn;

    // Sheet elevations: the fracture at z = 0, the cells growing away from it on either side.
    std::vector<double> zs(static_cast<std::size_t>(nz), 0.0);
    double h = m.h1;
    for (int k = 1; k <= m.matrix; ++k, h *= m.g) {
        zs[static_cast<std::size_t>(mid - 1 + k)] = zs[static_cast<std::size_t>(mid - 2 + k)] + h;
        zs[static_cast<std::size_t>(mid - 1 - k)] = -zs[static_cast<std::size_t>(mid - 1 + k)];
    }
    const double dx = kLength / m.cells;
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= 2; ++j)
            for (int i = 1; i <= nx; ++i) {
                const int n = node(m, i, j, k);
                vd::x(n) = (i - 1) * dx, vd::y(n) = (j - 1) * kWidth,
                vd::z(n) = zs[static_cast<std::size_t>(k - 1)];
                // Heads linear along x everywhere: the steady state of the held heads.
                vd::hold(n) = 1.0 - vd::x(n) / kLength;
            }

    // Steady flow (the writer's default), the transport over the steps.
    const int steps = static_cast<int>(std::lround(kTimes[1] / m.dt));
    vd::nts = steps;
    vd::target_time.allocate(steps);
    for (int s = 1; s <= steps; ++s) vd::target_time(s) = m.dt * s;
    vd::nts_out = 2;
    vd::output_time.allocate(2);
    vd::output_time(1) = kTimes[0], vd::output_time(2) = kTimes[1];

    std::vector<int> inflow, outflow, inlet;
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= 2; ++j) inflow.push_back(node(m, 1, j, k)), outflow.push_back(node(m, nx, j, k));
    for (int j = 1; j <= 2; ++j) inlet.push_back(node(m, 1, j, mid));

    Solute s;
    s.diffusion = kD0;
    add_transport({s}, 0.0, {{inlet, 1, 1.0}}, 1.0);
    vd::alfrac(1) = kAlpha, vd::atfrac(1) = 0.0;
    vd::kd2rf_frac(1) = 0;
    vd::rfrac(1, 1) = 1.0, vd::clambda_f(1, 1) = 0.0, vd::kdfrac(1, 1) = 0.0;
    return {{{"inflow", inflow}, {"outflow", outflow}},
            {held_condition("inflow", 1, "inflow", 1.0), held_condition("outflow", 1, "outflow", 0.0)}};
}

// The largest difference from the closed form along the fracture at the two times, with the
// computed and reference profiles of the last run.
struct Profiles {
    double worst = 0.0, without_matrix = 0.0;
    std::vector<double> x, computed[2], reference[2];
};

Profiles fracture_error(const Mesh& m) {
    Profiles out;
    TempDir dir;
    write_case([&] { return fractured_block(m); });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("tracer", static_cast<int>(std::lround(kTimes[1] / m.dt)), m.dt);
    const double dx = kLength / m.cells;
    for (int i = 1; i <= m.cells + 1; ++i) out.x.push_back((i - 1) * dx);
    for (int k = 0; k < 2; ++k) {
        const std::vector<double> c = read_concentrations("tracer", k + 1);
        EXPECT_EQ(c.size(), static_cast<std::size_t>(node(m, m.cells + 1, 2, 2 * m.matrix + 1)));
        if (c.size() < static_cast<std::size_t>(node(m, m.cells + 1, 2, 2 * m.matrix + 1))) return out;
        for (int i = 1; i <= m.cells + 1; ++i) {
            const double x = out.x[static_cast<std::size_t>(i - 1)];
            // Both nodes across the fracture's width.
            for (int j = 1; j <= 2; ++j) {
                const double ci = c[static_cast<std::size_t>(node(m, i, j, m.matrix + 1) - 1)];
                const double exact = closed_form(x, kTimes[k]);
                out.worst = std::max(out.worst, std::fabs(ci - exact));
                out.without_matrix =
                    std::max(out.without_matrix, std::fabs(ci - closed_form(x, kTimes[k], false)));
                if (j == 1) out.computed[k].push_back(ci), out.reference[k].push_back(exact);
            }
        }
    }
    return out;
}

TEST(FractureMatrixDiffusion, ConcentrationsAlongTheFractureFollowTheClosedForm) {
    const Mesh coarse;
    const Profiles c = fracture_error(coarse);
    EXPECT_LT(c.worst, kTolerance);
    EXPECT_GT(c.without_matrix, 0.3);
    verify_row("fracture with matrix diffusion", "error along the fracture at 0.3 s and 0.6 s (c0)", c.worst,
               kTolerance);
    for (int k = 0; k < 2; ++k)
        verify_curve("fracture with matrix diffusion",
                     "profile at " + std::to_string(kTimes[k]).substr(0, 3) + " s",
                     "distance along the fracture (m)", "c / c0 (-)", c.x, c.computed[k], c.reference[k]);
    if (!verify_fine()) return;
    const Profiles f = fracture_error(fine(coarse));
    EXPECT_GT(c.worst / f.worst, kFall) << "error " << c.worst << " coarse, " << f.worst << " fine";
    verify_row("fracture with matrix diffusion", "error on the coarse mesh over the fine",
               kFall / (c.worst / f.worst), 1.0);
}

}  // namespace
}  // namespace tnw
