// A tracer carried by steady overland flow down a tilted plane.
//
// A plane of 2 m x 120 m (cells of 1 m) slopes at S = 0.001 towards its outlet at y = 0, Manning
// coefficient n = 0.03, over an impermeable subsurface. Water enters at the upper edge (y = 120) at
// q = 0.01 m^2/s and leaves through a zero-depth-gradient outlet, so the depth is the normal depth
// d = (q n / sqrt(S))^(3/5) all along and the speed u = q / d. The tracer enters at c0 held at the
// upper edge into water free of it; dispersivity alpha_L = 1 m gives D = alpha_L u. Source: the
// closed form of one-dimensional advection and dispersion with a held inlet concentration on a
// half-line (as the column case), at x = 100 m down the plane; the outlet lies 20 m (20 D / u)
// further on, beyond the reach of its condition. Tolerance: the grid Peclet number 1 and Courant
// number 0.5 of the column case, whose Crank-Nicolson error stays within 0.01 c0.
//
// A tracer carried by steady uniform flow along a channel: a rectangular channel 5 m wide, 1000 m
// long, Manning coefficient 0.03, bed slope 0.005 (cells of 20 m), fed with Q = 2 m^3/s at its
// upstream node and drained over a critical-depth outlet, over an impermeable subsurface; the
// tracer held at c0 at the upstream node. Away from the outlet the depth is the normal depth hn of
// Manning's relation and the speed u = Q / (W hn). Along a channel the dispersion is the shear
// (Taylor) dispersion of its section, D = (A / pi) u^2 / (48 D0) + D0 with A = W hn and D0 the
// free-solution diffusion coefficient, which the case chooses for D = u dx (grid Peclet number 1).
// Source: the same closed form, 500 m down the channel, 25 D / u from the outlet and its drawdown.
// Tolerance: the line elements move mass upstream-weighted (their advection has no centred form),
// whose numerical dispersion u dx / 2 is half of D here: 0.1 c0, the upstream column case's at the
// same grid Peclet and Courant numbers (first set at the centred schemes' 0.01 c0, which the first
// run missed at 0.063, the upstream column's own error); and, against the closed form with the
// upstream scheme's dispersion D + u dx / 2 (its modified equation), 0.01 c0.
//
// A tracer carried by steady flow down a screened well: a vertical well of radius r = 0.05 m and
// 10 m length (cells of 0.1 m), not filled with porous material, laminar flow law, over an
// impermeable porous medium; fed with Q = v pi r^2 (v = 0.01 m/s) at its top node and drained at
// its bottom node at a held head 1 m above its top, so that it runs full. The tracer is held at c0
// at the top node. Along a full pipe the dispersion is the shear (Taylor) dispersion of its
// section, D = r^2 v^2 / (48 D0) + D0, which the case chooses for D = 4 v dx (grid Peclet number
// 0.25; D0 = 1.3e-6 m^2/s, so the shear term is nearly all of it). Source: one-dimensional
// advection and dispersion on a finite line with a held inlet concentration and no dispersive flux
// at its outlet, the outlet's breakthrough from its Laplace transform
//     c(L, p) = (c0 / p) (q / D) exp(r2 L) / (r1 - r2 exp(-q L / D)),
//     q = sqrt(v^2 + 4 D p),  r1 = (v + q) / (2 D),  r2 = (v - q) / (2 D),
// inverted numerically. Tolerance, fixed before the run: the line elements' upstream-weighted
// advection adds the numerical dispersion v dx / 2 = 0.125 D, worth at most
// 0.125 max|dc / d ln D| = 0.125 x 0.12 = 0.015 c0 on the breakthrough, and Crank-Nicolson steps at
// Courant number 0.5 about 0.002 c0: 0.02 c0; against the closed form with D + v dx / 2 (the
// scheme's modified equation) 0.005 c0. On the fine mesh (dx and the step halved) the first error
// falls at the upstream scheme's first order, by 1.6 at least.
//
// Run alone: ctest -R TransportSurface (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "support/flowcase.h"
#include "support/laplaceinversion.h"
#include "support/modelwriter.h"
#include "support/surfacecase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kCells = 120;
constexpr double kSlope = 1.0e-3, kManning = 0.03, kQ = 0.01, kAlpha = 1.0, kWidth = 2.0, kObserve = 100.0;
const double kDepth = std::pow(kQ * kManning / std::sqrt(kSlope), 0.6);
const double kU = kQ / kDepth, kD = kAlpha * kU;
constexpr double kDt = 3.0;  // Courant number u dt / dy = 0.49 on cells of 1 m
constexpr int kSteps = 400, kEvery = 10;

double ogata_banks(double x, double t) {
    const double s = 2.0 * std::sqrt(kD * t);
    return 0.5 * (std::erfc((x - kU * t) / s) + std::exp(kU * x / kD) * std::erfc((x + kU * t) / s));
}

// The overland plane: surface node (i, j) over pm node (j - 1) 3 + i of the top sheet, y = j - 1.
CaseModel plane() {
    const int nx = 3, ny = kCells + 1, sheet = nx * ny;
    impermeable_base_model(nx, ny, 2, SurfaceDomain::overland);
    vd::min_depth = 1.0e-6;
    // Converged on a residual of 1e-9 m^3/s, 5e-8 of the inflow.
    vd::delnewt = 1.0e-10, vd::resnewt = 1.0e-9, vd::maxnewt = 100;
    vd::nja = 40 * vd::hold.size();
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= nx; ++i) {
            const int n = (j - 1) * nx + i;
            vd::x(n) = vd::x(n + sheet) = i - 1.0;
            vd::y(n) = vd::y(n + sheet) = j - 1.0;
            vd::z(n + sheet) = 1.0 + kSlope * (j - 1.0);
            vd::z(n) = vd::z(n + sheet) - 1.0;
        }
    for (int e = 1; e <= vd::nolfe; ++e) vd::iolf_id_elem(e) = 1;
    for (int z = 1; z <= vd::nzones_oprop; ++z) vd::xfrictn(z) = vd::yfrictn(z) = kManning;
    plain_overland_friction();
    // At rest at the normal depth; the steady flow solution settles the profile.
    vd::hold.fill(0.0);
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n);
    for (int k = 1; k <= vd::nnolf; ++k)
        vd::hold(vd::link_pm2olf(vd::link_olf2pm(k))) = vd::z(vd::link_olf2pm(k)) + kDepth;
    fixed_steps(kSteps, kDt, kEvery);

    // The inflow: q over the width as nodal shares (a quarter at each corner, a half between).
    const int top = sheet + (ny - 1) * nx;
    CaseModel c;
    c.nodesets = {{"corners", {top + 1, top + 3}}, {"middle", {top + 2}}};
    BcCondition corners = held_condition("inflow corners", 11, "corners", 0.25 * kQ * kWidth);
    BcCondition middle = held_condition("inflow middle", 11, "middle", 0.5 * kQ * kWidth);
    corners.domain = middle.domain = 4;
    // Injection at any head (it stops above parameter 1 and starts again below parameter 2).
    for (BcCondition* b : {&corners, &middle}) b->parameters[0] = b->parameters[1] = 1.0e30;
    BcCondition out = held_condition("outlet", 21, "outlet", 0.0);
    out.domain = 4;
    out.parameters[0] = kSlope;
    c.conditions = {corners, middle, out};
    writesegset("a", "outlet", {{1, 9}, {2, 9}});

    Solute s;
    std::vector<int> inlet;
    for (int i = 1; i <= nx; ++i) inlet.push_back(vd::link_pm2olf(top + i));
    add_transport({s}, 0.0, {{inlet, 1, 1.0}}, 0.5);
    for (int z = 1; z <= vd::nzones_oprop; ++z) {
        vd::alolf(z) = kAlpha, vd::atolf(z) = 0.0;
        vd::rolf(1, z) = 1.0, vd::clambda_o(1, z) = 0.0;
    }
    return c;
}

TEST(TransportSurface, TracerDownAnOverlandPlaneFollowsTheClosedForm) {
    TempDir dir;
    write_case(plane);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("tracer", kSteps, kDt);
    // Surface node at 100 m down the plane: y = 20, the middle of its row.
    const std::size_t node = static_cast<std::size_t>(3 * 20 + 1);
    double worst = 0.0;
    std::vector<double> t, computed, exact;
    for (int k = 1; k <= kSteps / kEvery; ++k) {
        const std::vector<double> c = read_concentrations_of("olf", "tracer", k);
        ASSERT_GT(c.size(), node);
        t.push_back(kDt * kEvery * k);
        computed.push_back(c[node]);
        exact.push_back(ogata_banks(kObserve, t.back()));
        worst = std::max(worst, std::fabs(computed.back() - exact.back()));
    }
    EXPECT_LT(worst, 0.01);
    verify_row("overland plane tracer", "breakthrough error 100 m down the plane (c0)", worst, 0.01);
    verify_curve("overland plane tracer", "breakthrough", "time (s)", "c / c0 (-)", t, computed, exact);
}

namespace channel {

constexpr double kObserve = 500.0;
constexpr int kSteps = 120, kEvery = 5;
constexpr double kDt = 8.0;
const SlopingChannel kChannel;  // 5 m wide, 1000 m long, 50 cells of 20 m
const double kDx = kChannel.dx();

double speed() {
    return kChannel.q / (kChannel.width * kChannel.normal_depth());
}
double dispersion() {
    return speed() * kDx;
}
// The diffusion coefficient whose shear dispersion in the section gives dispersion().
double diffusion() {
    const double k = kChannel.width * kChannel.normal_depth() / std::numbers::pi * speed() * speed() / 48.0,
                 d = dispersion();
    return 0.5 * (d - std::sqrt(d * d - 4.0 * k));
}

double ogata_banks(double x, double t, double dd) {
    const double u = speed(), s = 2.0 * std::sqrt(dd * t);
    return 0.5 * (std::erfc((x - u * t) / s) + std::exp(u * x / dd) * std::erfc((x + u * t) / s));
}

CaseModel model() {
    CaseModel c = sloping_channel_model(kChannel, kChannel.normal_depth());
    // The steady Newton loop converges linearly at the critical-depth outlet: stopped on a residual
    // of 1e-7 m^3/s (5e-8 of Q).
    vd::delnewt = 1.0e-12, vd::resnewt = 1.0e-10, vd::maxnewt = 400;
    fixed_steps(kSteps, kDt, kEvery);
    Solute s;
    s.diffusion = diffusion();
    add_transport({s}, 0.0, {{{vd::pmchanlink(vd::chanpmlink(1))}, 1, 1.0}}, 0.5);
    return c;
}

}  // namespace channel

TEST(TransportSurface, TracerAlongAChannelFollowsTheClosedForm) {
    TempDir dir;
    write_case(channel::model);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("tracer", channel::kSteps, channel::kDt);
    const std::size_t node = static_cast<std::size_t>(std::lround(channel::kObserve / channel::kDx));
    const double upstream = channel::dispersion() + 0.5 * channel::speed() * channel::kDx;
    double worst = 0.0, worst_upstream = 0.0;
    std::vector<double> t, computed, exact;
    for (int k = 1; k <= channel::kSteps / channel::kEvery; ++k) {
        const std::vector<double> c = read_concentrations_of("chan", "tracer", k);
        ASSERT_GT(c.size(), node);
        t.push_back(channel::kDt * channel::kEvery * k);
        computed.push_back(c[node]);
        exact.push_back(channel::ogata_banks(channel::kObserve, t.back(), channel::dispersion()));
        worst = std::max(worst, std::fabs(computed.back() - exact.back()));
        worst_upstream = std::max(
            worst_upstream,
            std::fabs(computed.back() - channel::ogata_banks(channel::kObserve, t.back(), upstream)));
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_LT(worst_upstream, 0.01);
    verify_row("channel tracer", "breakthrough error 500 m down the channel (c0)", worst, 0.1);
    verify_row("channel tracer", "error against D + u dx / 2 (c0)", worst_upstream, 0.01);
    verify_curve("channel tracer", "breakthrough", "time (s)", "c / c0 (-)", t, computed, exact);
}

namespace well {

constexpr double kRadius = 0.05, kV = 0.01, kLength = 10.0, kPeclet = 0.25;
constexpr double kTolerance = 0.02, kModified = 0.005, kFall = 1.6;
constexpr double kEnd = 2200.0;
constexpr int kEvery = 5;

struct Mesh {
    int cells = 100;
    double dt = 5.0;  // Courant number v dt / dx = 0.5
    double dx() const { return kLength / cells; }
};

// The dispersion of the coarse mesh, and the diffusion coefficient whose shear dispersion in the
// pipe gives it.
double dispersion() {
    return kV * Mesh{}.dx() / kPeclet;
}
double diffusion() {
    const double k = kRadius * kRadius * kV * kV / 48.0, d = dispersion();
    return 0.5 * (d - std::sqrt(d * d - 4.0 * k));
}

// The concentration at x on the finite line, dispersion dd: the transform
//     (c0 / p) (exp(r2 x) - (r2 / r1) exp(r2 L + r1 (x - L))) / (1 - (r2 / r1) exp(-q L / D)),
// which at x = L is the outlet's above.
double finite_line(double x, double t, double dd) {
    return invert_laplace(
        [&](std::complex<double> p) {
            const std::complex<double> q = std::sqrt(kV * kV + 4.0 * dd * p);
            const std::complex<double> r1 = (kV + q) / (2.0 * dd), r2 = -2.0 * p / (kV + q), g = r2 / r1;
            return (std::exp(r2 * x) - g * std::exp(r2 * kLength + r1 * (x - kLength))) /
                   (1.0 - g * std::exp(-q * kLength / dd)) / p;
        },
        t);
}
double outlet(double t, double dd) {
    return finite_line(kLength, t, dd);
}

// The well through the first node column: node sheet k at z = (k - 1) dx, well node k on it.
CaseModel model(const Mesh& m) {
    const int nz = m.cells + 1;
    impermeable_base_model(2, 2, nz, SurfaceDomain::well);
    for (int n = 1; n <= vd::nn; ++n) vd::z(n) = (n - 1) / 4 * m.dx();
    vd::welltype(1) = 1;
    vd::wellinfilled(1) = 0;
    vd::wellscreenradius(1) = vd::wellcasingradius(1) = kRadius;
    // Converged on a residual of 1e-12 m^3/s, 1.3e-8 of Q.
    vd::delnewt = 1.0e-12, vd::resnewt = 1.0e-12, vd::maxnewt = 100;
    const double head = kLength + 1.0;
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n);
    for (int i = 1; i <= vd::wellpmlink.size(); ++i) vd::hold(vd::pmwelllink(vd::wellpmlink(i))) = head;
    fixed_steps(static_cast<int>(std::lround(kEnd / m.dt)), m.dt, kEvery);
    const int top = vd::wellpmlink(vd::wellpmlink.size()), bottom = vd::wellpmlink(1);
    BcCondition inflow = held_condition("inflow", 11, "top", kV * std::numbers::pi * kRadius * kRadius);
    inflow.domain = 6;
    inflow.parameters[0] = inflow.parameters[1] = 1.0e30;
    BcCondition outflow = held_condition("outflow", 1, "bottom", head);
    outflow.domain = 6;
    Solute s;
    s.diffusion = diffusion();
    add_transport({s}, 0.0, {{{vd::pmwelllink(top)}, 1, 1.0}}, 0.5);
    return {{{"top", {top}}, {"bottom", {bottom}}}, {inflow, outflow}};
}

struct Breakthrough {
    double worst = 0.0, worst_modified = 0.0;
    std::vector<double> t, computed, exact;
};

Breakthrough run(const Mesh& m) {
    Breakthrough b;
    TempDir dir;
    write_case([&] { return model(m); });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const int steps = static_cast<int>(std::lround(kEnd / m.dt));
    expect_transport_balance("tracer", steps, m.dt);
    const double modified = dispersion() + 0.5 * kV * m.dx();
    for (int k = 1; k <= steps / kEvery; ++k) {
        const std::vector<double> c = read_concentrations_of("well", "tracer", k);
        EXPECT_EQ(c.size(), static_cast<std::size_t>(m.cells + 1));
        if (c.size() != static_cast<std::size_t>(m.cells + 1)) return b;
        // The inlet node holds c0; the outlet is well node 1.
        EXPECT_NEAR(c.back(), 1.0, 1e-9);
        b.t.push_back(m.dt * kEvery * k);
        b.computed.push_back(c.front());
        b.exact.push_back(outlet(b.t.back(), dispersion()));
        b.worst = std::max(b.worst, std::fabs(b.computed.back() - b.exact.back()));
        b.worst_modified =
            std::max(b.worst_modified, std::fabs(b.computed.back() - outlet(b.t.back(), modified)));
    }
    return b;
}

}  // namespace well

TEST(TransportSurface, TracerDownAScreenedWellFollowsTheClosedForm) {
    // The reference itself: halfway down the line, 12 D / v from the outlet, the half-line closed
    // form; nothing at the outlet before the front can reach it, c0 long after.
    const double d = well::dispersion();
    for (double t : {300.0, 500.0, 700.0}) {
        const double x = 0.5 * well::kLength, s = 2.0 * std::sqrt(d * t);
        const double half_line = 0.5 * (std::erfc((x - well::kV * t) / s) +
                                        std::exp(well::kV * x / d) * std::erfc((x + well::kV * t) / s));
        EXPECT_NEAR(well::finite_line(x, t, d), half_line, 1e-6) << t;
    }
    EXPECT_NEAR(well::outlet(100.0, d), 0.0, 1e-9);
    EXPECT_NEAR(well::outlet(1.0e5, d), 1.0, 1e-9);

    const well::Mesh coarse;
    const well::Breakthrough b = well::run(coarse);
    EXPECT_LT(b.worst, well::kTolerance);
    EXPECT_LT(b.worst_modified, well::kModified);
    verify_row("well tracer", "outlet breakthrough error (c0)", b.worst, well::kTolerance);
    verify_row("well tracer", "error against D + v dx / 2 (c0)", b.worst_modified, well::kModified);
    verify_curve("well tracer", "outlet breakthrough", "time (s)", "c / c0 (-)", b.t, b.computed, b.exact);
    if (!verify_fine()) return;
    const well::Breakthrough f = well::run({2 * coarse.cells, coarse.dt / 2.0});
    EXPECT_GT(b.worst / f.worst, well::kFall) << "error " << b.worst << " coarse, " << f.worst << " fine";
    verify_row("well tracer", "error on the coarse mesh over the fine", well::kFall / (b.worst / f.worst),
               1.0);
}

}  // namespace
}  // namespace tnw
