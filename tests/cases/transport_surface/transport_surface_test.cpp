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
// Run alone: ctest -R TransportSurface (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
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
    vd::prefix = "a";
    block_model(nx, ny, 2);
    unsaturated_zones({3});
    add_overland(1);
    finish_model();
    run_settings();
    vd::inactive.fill(0);
    vd::relk_xy.fill(0);
    van_genuchten(1, 1.0, 2.0, 0.1);
    vd::impmat = true;
    vd::min_depth = 1.0e-6;
    // Converged on a residual of 1e-9 m^3/s, 5e-8 of the inflow.
    vd::delnewt = 1.0e-10, vd::resnewt = 1.0e-9, vd::maxnewt = 100;
    vd::nja = 40 * vd::hold.size();
    vd::units.init(0);
    vd::grav = 9.81, vd::rho = 1000.0, vd::visc = 1.0e-3;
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
    vd::is_manning_t.fill(0);
    vd::obstsh.fill(0.0);
    vd::rillstoragebyelement = false;
    vd::rillsh.fill(0.0);
    vd::timefrictionscale.allocate(vd::nzones_oprop);
    vd::timefrictionscaleinterp = false;
    vd::total_tvfriction = 0;
    vd::tvfriction.allocate(0);
    // At rest at the normal depth; the steady flow solution settles the profile.
    vd::hold.fill(0.0);
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n);
    for (int k = 1; k <= vd::nnolf; ++k)
        vd::hold(vd::link_pm2olf(vd::link_olf2pm(k))) = vd::z(vd::link_olf2pm(k)) + kDepth;

    vd::nts = kSteps;
    vd::target_time.allocate(kSteps);
    for (int s = 1; s <= kSteps; ++s) vd::target_time(s) = kDt * s;
    vd::nts_out = kSteps / kEvery;
    vd::output_time.allocate(vd::nts_out);
    for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = kDt * kEvery * k;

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
    verify_curve("overland plane tracer", "breakthrough", "time (s)", "c / c0", t, computed, exact);
}

namespace channel {

constexpr double kWidth = 5.0, kManning = 0.03, kQ = 2.0, kLength = 1000.0, kDrop = 5.0, kObserve = 500.0;
constexpr int kCells = 50, kSteps = 120, kEvery = 5;
constexpr double kDx = kLength / kCells, kDt = 8.0;

double slope() { return kDrop / std::hypot(kLength, kDrop); }

double manning_discharge(double h) {
    const double a = kWidth * h, r = a / (kWidth + 2.0 * h);
    return a * std::pow(r, 2.0 / 3.0) * std::sqrt(slope()) / kManning;
}

double normal_depth() {
    double lo = 0.0, hi = 10.0;
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (lo + hi);
        (manning_discharge(m) < kQ ? lo : hi) = m;
    }
    return 0.5 * (lo + hi);
}

double speed() { return kQ / (kWidth * normal_depth()); }
double dispersion() { return speed() * kDx; }
// The diffusion coefficient whose shear dispersion in the section gives dispersion().
double diffusion() {
    const double k = kWidth * normal_depth() / std::numbers::pi * speed() * speed() / 48.0, d = dispersion();
    return 0.5 * (d - std::sqrt(d * d - 4.0 * k));
}

double ogata_banks(double x, double t, double dd) {
    const double u = speed(), s = 2.0 * std::sqrt(dd * t);
    return 0.5 * (std::erfc((x - u * t) / s) + std::exp(u * x / dd) * std::erfc((x + u * t) / s));
}

CaseModel model() {
    const int nx = kCells + 1;
    vd::prefix = "a";
    block_model(nx, 2, 2);
    unsaturated_zones({3});
    add_channel(1);
    finish_model();
    run_settings();
    vd::inactive.fill(0);
    vd::relk_xy.fill(0);
    van_genuchten(1, 1.0, 2.0, 0.1);
    vd::impmat = true;
    // The steady Newton loop converges linearly at the critical-depth outlet: stopped on a residual
    // of 1e-7 m^3/s (5e-8 of Q).
    vd::delnewt = 1.0e-12, vd::resnewt = 1.0e-10, vd::maxnewt = 400;
    vd::units.init(0);
    vd::grav = 9.81, vd::rho = 1000.0, vd::visc = 1.0e-3;
    for (int n = 1; n <= vd::nn; ++n) {
        vd::x(n) *= kDx;
        vd::z(n) = kDrop * (1.0 - vd::x(n) / kLength) + (n > vd::nn / 2 ? 1.0 : 0.0);
    }
    vd::chanzonenum.fill(1);
    vd::chantype(1) = 1, vd::chanwidth(1) = kWidth, vd::chanfrictn(1) = kManning;
    vd::chanincisiondepth.fill(0.0), vd::chanstrmbedk.fill(0.0);
    vd::chanrillstor.fill(0.0), vd::chanobstructstor.fill(0.0);
    vd::nts = kSteps;
    vd::target_time.allocate(kSteps);
    for (int k = 1; k <= kSteps; ++k) vd::target_time(k) = kDt * k;
    vd::nts_out = kSteps / kEvery;
    vd::output_time.allocate(vd::nts_out);
    for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = kDt * kEvery * k;
    for (int n = 1; n <= vd::nn; ++n) vd::hold(n) = vd::z(n);
    for (int i = 1; i <= vd::chanpmlink.size(); ++i) {
        const int n = vd::chanpmlink(i);
        vd::hold(vd::pmchanlink(n)) = vd::z(n) + normal_depth();
    }
    BcCondition inflow = held_condition("inflow", 11, "upstream", kQ);
    inflow.domain = 5;
    inflow.parameters[0] = inflow.parameters[1] = 1.0e30;
    BcCondition outlet = held_condition("outlet", 23, "downstream", 0.0);
    outlet.domain = 5;
    Solute s;
    s.diffusion = diffusion();
    add_transport({s}, 0.0, {{{vd::pmchanlink(vd::chanpmlink(1))}, 1, 1.0}}, 0.5);
    return {{{"upstream", {vd::chanpmlink(1)}}, {"downstream", {vd::chanpmlink(vd::chanpmlink.size())}}},
            {inflow, outlet}};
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
            worst_upstream, std::fabs(computed.back() - channel::ogata_banks(channel::kObserve, t.back(), upstream)));
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_LT(worst_upstream, 0.01);
    verify_row("channel tracer", "breakthrough error 500 m down the channel (c0)", worst, 0.1);
    verify_row("channel tracer", "error against D + u dx / 2 (c0)", worst_upstream, 0.01);
    verify_curve("channel tracer", "breakthrough", "time (s)", "c / c0", t, computed, exact);
}

}  // namespace
}  // namespace tnw
