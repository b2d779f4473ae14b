// Advection and dispersion of a tracer along a uniform column under steady flow.
//
// A column of 10 (z up from the inlet at the bottom) of conductivity 1 between held hydraulic heads
// 3 at the bottom and 0 at the top carries q = 0.3 through porosity 0.3: v = 1. The tracer enters
// at c0 = 1 held at the bottom sheet into water free of it; dispersivity 0.1 gives D = 0.1 (no
// diffusion). Source: the closed form of one-dimensional advection and dispersion with a held
// inlet concentration on a half-line,
//   c/c0 = (erfc((z - v t)/(2 sqrt(D t))) + exp(v z/D) erfc((z + v t)/(2 sqrt(D t))))/2.
// The column's far end lies beyond the front's reach at the times compared (z = 10 against
// v t + 6 sqrt(D t) < 8), so the half-line form holds there.
//
// Run alone: ctest -R TransportColumn (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 10.0, kV = 1.0, kD = 0.1;

double ogata_banks(double z, double t) {
    const double s = 2.0 * std::sqrt(kD * t);
    return 0.5 * (std::erfc((z - kV * t) / s) + std::exp(kV * z / kD) * std::erfc((z + kV * t) / s));
}

// How the column is discretised (Galerkin finite elements or control volumes with upstream
// weighting or a flux limiter, the time weighting) and what it holds: the dispersion coefficient,
// the distribution coefficient (bulk density 1) and decay constant, the run's end and output
// times, the head difference that drives the flow, the inlet, the initial concentration, and
// what a case sets on top.
struct Column {
    const char* name;
    double twc = 0.5;
    bool control_volumes = false, upstream = false, limiter = false;
    double d = kD, kd = 0.0, decay = 0.0;
    double end = 4.0;
    std::vector<double> outputs{2.0, 4.0};
    double dh = 3.0;
    bool inlet = true;
    bool downward = false;  // the flow and the inlet turned end for end: in at the top
    double inlet_c = 1.0;
    double c0 = 0.0;
    bool immobile = false;  // dual porosity: a switch of the model file, on before the layout
    std::function<void()> extra{};
};

// Writes the column of the given cells and steps of dt.
void write_column(int cells, double dt, const Column& col) {
    write_case([=] {
        column_model({{kLength, cells, 1.0, 1.0e-6, 0.3f}}, 0.0);
        steps_up_to(col.end, dt, col.outputs);
        Solute s;
        s.al = col.d / kV, s.kd = col.kd, s.decay = col.decay;
        std::vector<FixedConcentration> fixed;
        if (col.inlet) fixed.push_back({sheet_nodes(col.downward ? cells + 1 : 1), 1, col.inlet_c});
        vd::dual_porosity = col.immobile;
        add_transport({s}, col.c0, fixed, col.twc);
        vd::cvolume = col.control_volumes;
        vd::upstrvel = col.upstream;
        if (col.upstream) vd::almax = vd::betmax = vd::gammax = 1.0;
        vd::flux_limiter = col.limiter;
        if (col.limiter) vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-10, vd::delmax_flim = 1.0e-8;
        if (col.extra) col.extra();
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", col.downward ? 0.0 : col.dh),
                        held_condition("outlet", 1, "top", col.downward ? col.dh : 0.0)};
        return m;
    });
}

// The concentrations (four per node sheet) at each output time of the column run; look, when
// given, sees the run's result in its folder.
std::vector<std::vector<double>> run_column(int cells, double dt, const Column& col,
                                            const std::function<void(const ChildResult&)>& look = {}) {
    TempDir dir;
    write_column(cells, dt, col);
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    if (look) look(r);
    const int steps = static_cast<int>(std::lround(col.end / dt));
    expect_transport_balance("tracer", steps, dt, col.name);
    std::vector<std::vector<double>> out;
    for (int k = 1; k <= static_cast<int>(col.outputs.size()); ++k) {
        out.push_back(read_concentrations("tracer", k));
        EXPECT_EQ(out.back().size(), 4u * static_cast<unsigned>(cells + 1));
        out.back().resize(4u * static_cast<unsigned>(cells + 1), 1e30);
    }
    return out;
}

// The largest difference of the concentrations c at the given output times from the closed form
// exact(z, t) over the node sheets up to z_max; the profile at the last time goes to the plot
// named curve of case_name.
double profile_error(const std::vector<std::vector<double>>& c, int cells, const std::vector<double>& times,
                     const std::function<double(double, double)>& exact, const std::string& case_name,
                     const std::string& curve, double z_max = kLength) {
    double worst = 0.0;
    std::vector<double> z, computed, reference;
    for (std::size_t k = 0; k < times.size(); ++k)
        for (int s = 0; s <= cells; ++s) {
            const double zs = kLength * s / cells, e = exact(zs, times[k]);
            if (zs > z_max + 1e-12) break;
            for (int j = 0; j < 4; ++j)
                worst = std::max(worst, std::fabs(c[k][static_cast<std::size_t>(4 * s + j)] - e));
            if (k + 1 == times.size())
                z.push_back(zs), computed.push_back(c[k][static_cast<std::size_t>(4 * s)]),
                    reference.push_back(e);
        }
    verify_curve(case_name, curve, "height above the inlet (m)", "c / c0 (-)", z, computed, reference);
    return worst;
}

// The largest difference from the closed form at t = 2 and 4 over the node sheets.
double column_error(int cells, double dt, const Column& scheme) {
    return profile_error(run_column(cells, dt, scheme), cells, {2.0, 4.0}, ogata_banks, "Ogata-Banks column",
                         std::string(scheme.name) + ", " + std::to_string(cells) + " cells, t = 4");
}

// Tolerances fixed from the grid numbers and the schemes' orders. On 100 cells (dz = 0.1) with
// dt = 0.05 the grid Peclet number v dz / D is 1 and the Courant number v dt / dz 0.5: centred
// (Galerkin) advection neither oscillates nor smears there. Crank-Nicolson Galerkin is of second
// order in space and time (the error falls about 4 times on halving dz and dt; 3 allows for the
// inlet's kink at the first steps), the fully implicit step of first order in time (1.8 of 2),
// upstream control volumes of first order in space (numerical dispersion v dz / 2 = D / 2 on the
// coarse grid; 1.6). The fine version (scripts/verify) halves spacing and step once more.
TEST(TransportColumn, ErrorAgainstTheClosedFormFallsAtEachSchemesOrder) {
    struct Case {
        Column scheme;
        double tolerance, fall;
    };
    const Case cases[] = {{{"Galerkin, Crank-Nicolson"}, 0.01, 3.0},
                          {{"Galerkin, implicit", 1.0}, 0.05, 1.8},
                          {{"upstream control volumes", 0.5, true, true}, 0.1, 1.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme.name);
        const double coarse = column_error(100, 0.05, c.scheme);
        const double fine = column_error(200, 0.025, c.scheme);
        EXPECT_LT(coarse, c.tolerance);
        EXPECT_GT(coarse / fine, c.fall) << "error " << coarse << " on 100 cells, " << fine << " on 200";
        verify_row("Ogata-Banks column", std::string(c.scheme.name) + ": error (c0), 100 cells", coarse,
                   c.tolerance);
        verify_row("Ogata-Banks column", std::string(c.scheme.name) + ": error on 100 cells over 200",
                   c.fall / (coarse / fine), 1.0);
        if (!verify_fine()) continue;
        const double finer = column_error(400, 0.0125, c.scheme);
        EXPECT_GT(fine / finer, c.fall) << "error " << fine << " on 200 cells, " << finer << " on 400";
        verify_row("Ogata-Banks column", std::string(c.scheme.name) + ": error on 200 cells over 400",
                   c.fall / (fine / finer), 1.0);
    }
}

// The last round of every flux-limiter loop of the run, from the trace in the debug listing: its
// number, residual and largest increment, one entry per step.
struct LimiterRound {
    int round = 0;
    double residual = 0.0, delmax = 0.0;
};

std::vector<LimiterRound> limiter_rounds() {
    std::ifstream dbg("vr.dbg");
    EXPECT_TRUE(dbg.good()) << "no debug listing vr.dbg";
    std::vector<LimiterRound> last;
    bool in_loop = false;
    for (std::string line; std::getline(dbg, line);) {
        if (line.find("FLUX LIMITER LOOP") != std::string::npos) {
            last.emplace_back();
            in_loop = true;
            continue;
        }
        if (!in_loop || line.find("Iteration") != std::string::npos) continue;
        std::istringstream in(line);
        LimiterRound r;
        if (in >> r.round >> r.residual >> r.delmax) {
            last.back() = r;
        } else {
            in_loop = false;
        }
    }
    return last;
}

// The column at grid Peclet number 10 with the flux limiter, its rounds stopped at the given
// tolerances and limit: the concentrations, with every step's loop checked to have met both
// tolerances before the limit (and the run to have said nothing of the limit); rounds receives the
// most rounds a step took. Downward, the inlet is at the top.
std::vector<std::vector<double>> limited_column(double resmax, double delmax, int limit, int& rounds,
                                                bool downward = false) {
    Column limited{"flux limiter", 0.5, true, false, true};
    limited.d = 0.01;
    limited.downward = downward;
    limited.extra = [=] { vd::resmax_flim = resmax, vd::delmax_flim = delmax, vd::maxiter_flim = limit; };
    rounds = 0;
    return run_column(100, 0.05, limited, [&](const ChildResult& r) {
        EXPECT_EQ((r.out + r.err).find("reached its limit"), std::string::npos);
        const std::vector<LimiterRound> last = limiter_rounds();
        EXPECT_EQ(last.size(), 80u);
        int unmet = 0, first = 0;
        for (std::size_t k = 0; k < last.size(); ++k) {
            const LimiterRound& m = last[k];
            rounds = std::max(rounds, m.round);
            if (m.residual <= resmax && m.delmax <= delmax && m.round < limit) continue;
            if (unmet++ == 0) first = static_cast<int>(k) + 1;
        }
        EXPECT_EQ(unmet, 0) << "steps whose rounds did not settle within " << limit << ", the first step "
                            << first;
    });
}

// At a grid Peclet number of 10 (D = 0.01) the Galerkin solution oscillates beyond 0..c0 ahead of
// the front; control volumes with the flux limiter keep it inside, every step's rounds settle
// within the loop's limit of 50, and the profile is the converged one to the loop's tolerance.
// Tolerance: a round's increment shrinks by about half at each round here (the limiter's share of
// the pair fluxes against the upstream matrix), so what the stop at an increment of delmax = 1e-8
// leaves is about delmax; the implicit part of each step carries it on without growth, over 80
// steps at most 8e-7, below 1e-6. The reference stops at 1e-12 (residual 1e-13) with 400 rounds.
TEST(TransportColumn, FluxLimiterKeepsASharpFrontInsideTheInletRange) {
    auto range = [](const std::vector<std::vector<double>>& c) {
        double lo = 1e30, hi = -1e30;
        for (const auto& v : c)
            for (double x : v) lo = std::min(lo, x), hi = std::max(hi, x);
        return std::make_pair(lo, hi);
    };
    Column galerkin{"Galerkin"};
    galerkin.d = 0.01;
    int rounds = 0, reference_rounds = 0;
    const std::vector<std::vector<double>> limited = limited_column(1.0e-10, 1.0e-8, 50, rounds);
    const std::vector<std::vector<double>> reference =
        limited_column(1.0e-13, 1.0e-12, 400, reference_rounds);
    double moved = 0.0;
    ASSERT_EQ(limited.size(), reference.size());
    for (std::size_t k = 0; k < limited.size(); ++k)
        for (std::size_t i = 0; i < limited[k].size(); ++i)
            moved = std::max(moved, std::fabs(limited[k][i] - reference[k][i]));
    EXPECT_LT(moved, 1.0e-6);
    verify_row("Ogata-Banks column", "flux limiter at Peclet 10: off the converged profile (c0)", moved,
               1.0e-6);
    verify_row("Ogata-Banks column", "flux limiter at Peclet 10: most rounds of a step, of 50", rounds, 50);
    // The column turned end for end gives the profile mirrored, to the same tolerance: the limiter
    // sees the flow the same way whichever way it runs and whichever node of the sheet behind stands
    // for the second upstream point.
    int down_rounds = 0;
    const std::vector<std::vector<double>> down = limited_column(1.0e-10, 1.0e-8, 50, down_rounds, true);
    double mirrored = 0.0;
    ASSERT_EQ(down.size(), limited.size());
    for (std::size_t k = 0; k < down.size(); ++k) {
        ASSERT_EQ(down[k].size(), limited[k].size());
        const std::size_t sheets = limited[k].size() / 4;
        for (std::size_t s = 0; s < sheets; ++s)
            for (std::size_t j = 0; j < 4; ++j)
                mirrored =
                    std::max(mirrored, std::fabs(down[k][4 * (sheets - 1 - s) + j] - limited[k][4 * s + j]));
    }
    EXPECT_LT(mirrored, 1.0e-6);
    verify_row("Ogata-Banks column", "flux limiter at Peclet 10, downward: off the mirrored profile (c0)",
               mirrored, 1.0e-6);
    const auto [glo, ghi] = range(run_column(100, 0.05, galerkin));
    const auto [llo, lhi] = range(limited);
    EXPECT_TRUE(glo < -1e-3 || ghi > 1.001) << "Galerkin range " << glo << " .. " << ghi;
    EXPECT_GE(llo, -1e-3);
    EXPECT_LE(lhi, 1.001);
    verify_row("Ogata-Banks column", "flux limiter at Peclet 10: undershoot (c0)", std::min(llo, 0.0), 1e-3);
    verify_row("Ogata-Banks column", "flux limiter at Peclet 10: overshoot (c0)", std::max(lhi - 1.0, 0.0),
               1e-3);
}

// Retardation R = 1 + Kd / porosity = 2 and first-order decay lambda = 0.1 of the dissolved and the
// sorbed phase: with u = v sqrt(1 + 4 lambda R D / v^2),
//   c/c0 = (exp((v - u) z/(2D)) erfc((R z - u t)/(2 sqrt(D R t)))
//           + exp((v + u) z/(2D)) erfc((R z + u t)/(2 sqrt(D R t))))/2,
// and at steady state c0 exp((v - u) z/(2D)). Source: the closed form of one-dimensional transport
// with linear sorption and decay and a held inlet concentration on a half-line. Tolerances: the
// Crank-Nicolson run within 0.01 c0 and the implicit one within 0.02 c0 at t = 4, 8 (grid Peclet
// number v dz / D = 1 as the tracer's, the front moving at v / R for a Courant number of 0.25, half
// the tracer's, so its errors are those of the tracer column's at most); the steady profile within 1e-3 c0 up
// to z = 9 (the outlet's condition of no dispersive flux bends the profile within a few D / v of z = 10; the
// half-line form ignores it).
constexpr double kR = 2.0, kLambda = 0.1;

double retarded_decaying(double z, double t) {
    const double u = kV * std::sqrt(1.0 + 4.0 * kLambda * kR * kD / (kV * kV)),
                 s = 2.0 * std::sqrt(kD * kR * t);
    const double a = std::erfc((kR * z - u * t) / s), b = std::erfc((kR * z + u * t) / s);
    return 0.5 * (std::exp((kV - u) * z / (2.0 * kD)) * a +
                  (b > 0.0 ? std::exp((kV + u) * z / (2.0 * kD)) * b : 0.0));
}

double retarded_steady(double z) {
    const double u = kV * std::sqrt(1.0 + 4.0 * kLambda * kR * kD / (kV * kV));
    return std::exp((kV - u) * z / (2.0 * kD));
}

// The fine version (scripts/verify) also runs each case with spacing and step halved: the errors
// fall at the orders of the tracer column's schemes (Crank-Nicolson by more than 3, the implicit
// step by more than 1.8), the steady profile's by more than 3 (second order in space; the step
// does not enter at steady state), there compared up to z = 8, where the outlet's bend is below
// exp(-20).
TEST(TransportColumn, RetardationAndDecayAgreeWithTheClosedForm) {
    struct Case {
        const char* name;
        double twc, tolerance, fall;
    };
    const auto transient = [](const Column& col, int cells, double dt) {
        return profile_error(run_column(cells, dt, col), cells, {4.0, 8.0}, retarded_decaying,
                             "retardation and decay",
                             std::string(col.name) + ", " + std::to_string(cells) + " cells, t = 8");
    };
    for (const Case& c : {Case{"Crank-Nicolson", 0.5, 0.01, 3.0}, Case{"implicit", 1.0, 0.02, 1.8}}) {
        SCOPED_TRACE(c.name);
        Column col{c.name, c.twc};
        col.kd = (kR - 1.0) * 0.3, col.decay = kLambda, col.end = 8.0, col.outputs = {4.0, 8.0};
        const double worst = transient(col, 100, 0.05);
        EXPECT_LT(worst, c.tolerance);
        verify_row("retardation and decay", std::string(c.name) + ": error (c0), t = 4, 8", worst,
                   c.tolerance);
        if (!verify_fine()) continue;
        const double fine = transient(col, 200, 0.025);
        EXPECT_GT(worst / fine, c.fall) << "error " << worst << " on 100 cells, " << fine << " on 200";
        verify_row("retardation and decay", std::string(c.name) + ": error on 100 cells over 200",
                   c.fall / (worst / fine), 1.0);
    }
    Column steady{"steady", 1.0};
    steady.kd = (kR - 1.0) * 0.3, steady.decay = kLambda, steady.end = 150.0, steady.outputs = {150.0};
    const auto profile = [](const std::vector<std::vector<double>>& c, int cells, double z_max) {
        return profile_error(
            c, cells, {150.0}, [](double z, double) { return retarded_steady(z); }, "retardation and decay",
            "steady profile, " + std::to_string(cells) + " cells", z_max);
    };
    const std::vector<std::vector<double>> c100 = run_column(100, 0.5, steady);
    const double worst = profile(c100, 100, 9.0);
    EXPECT_LT(worst, 1e-3);
    verify_row("retardation and decay", "steady profile: error (c0)", worst, 1e-3);
    if (!verify_fine()) return;
    const double coarse = profile(c100, 100, 8.0), fine = profile(run_column(200, 0.5, steady), 200, 8.0);
    EXPECT_GT(coarse / fine, 3.0) << "error " << coarse << " on 100 cells, " << fine << " on 200";
    verify_row("retardation and decay", "steady profile: error on 100 cells over 200", 3.0 / (coarse / fine),
               1.0);
}

// An immobile zone (porosity 0.2 beside the mobile 0.3, exchange coefficient alpha = 0.12) free of
// the solute under a mobile zone at c0, no flow: the mobile concentration falls to
// c_eq = 0.3 c0 / 0.5 as c_m - c_eq = (c0 - c_eq) exp(-k t), k = alpha (1/0.3 + 1/0.2) = 1.
// Source: the two-reservoir exchange equations, solved in closed form. Tolerance: 1 % of
// c_m - c_eq at t = 1, 2, 3 with k dt = 0.05 and the Crank-Nicolson weighting (its error in the
// rate, (k dt)^2 / 12 per unit of k t, stays below 1e-3 there).
TEST(TransportColumn, ImmobileZoneExchangeDecaysExponentially) {
    Column col{"immobile zone", 0.5};
    col.dh = 0.0, col.inlet = false, col.c0 = 1.0, col.immobile = true, col.end = 3.0,
    col.outputs = {1.0, 2.0, 3.0};
    col.extra = [] {
        for (int z = 1; z <= vd::nzones_prop; ++z) vd::porim(z) = 0.2, vd::dmtc(z) = 0.12;
        vd::cimold.fill(0.0);
        vd::cimnew.fill(0.0);
    };
    const double k = 0.12 * (1.0 / 0.3 + 1.0 / 0.2), ceq = 0.3 / 0.5;
    const std::vector<std::vector<double>> c = run_column(10, 0.05, col);
    double worst = 0.0;
    for (int t = 1; t <= 3; ++t) {
        const double exact = (1.0 - ceq) * std::exp(-k * t);
        for (double v : c[static_cast<std::size_t>(t - 1)])
            worst = std::max(worst, std::fabs((v - ceq) / exact - 1.0));
    }
    EXPECT_LT(worst, 0.01);
    verify_row("immobile zone", "relative error of c_m - c_eq, t = 1, 2, 3", worst, 0.01);
}

// A Gaussian pulse (centre z0 = 3, standard deviation s0 = 0.5) in the column, held inflow free of
// the solute, retardation R = 2: the plume file's centre of mass and variance along the column
// follow z0 + v t / R and s0^2 + 2 D t / R. Source: the moments of the advection-dispersion
// equation. Tolerance: on a uniform grid the Galerkin equations move the first two moments of the
// node values exactly as the continuous ones move (the element sums telescope), and the
// Crank-Nicolson step integrates their rates, linear in time, exactly; what is left is the pulse's
// tail at the inlet (below 1e-8 of the mass) and the solver's tolerance: 1e-3 dz on the centre and
// 1e-3 dz^2 on the variance, at t = 0.05 .. 4 on 100 cells (the fine version on 200). The plume file
// takes the moments of the element means at the element centres: the mean of a cell's two node
// sheets is the node profile smoothed by a two-point kernel, whose variance dz^2 / 4 adds to the
// profile's (found by this case on its first run; the reference carries it).
TEST(TransportColumn, GaussianPulseMovesAndSpreadsAsItsMoments) {
    const int cells = verify_fine() ? 200 : 100;
    const double dz = kLength / cells, z0 = 3.0, s0 = 0.5;
    Column col{"pulse", 0.5};
    col.kd = (kR - 1.0) * 0.3, col.inlet_c = 0.0, col.outputs = {4.0};
    col.extra = [=] {
        vd::gostatplumeprops = true;
        for (int n = 5; n <= vd::nn; ++n)
            vd::cold(n) = vd::cnew(n) = std::exp(-0.5 * std::pow((vd::z(n) - z0) / s0, 2));
    };
    TempDir dir;
    write_column(cells, 0.05, col);
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("tracer", 80, 0.05);
    const Series plume = read_series("ao.Statistical_Plume_Props.dat");
    const std::vector<double> t = plume.column("TIME"), zbar = plume.column("ZBAR"),
                              zvar = plume.column("ZVAR");
    ASSERT_EQ(t.size(), 80u);
    ASSERT_EQ(zbar.size(), 80u);
    ASSERT_EQ(zvar.size(), 80u);
    double mean_error = 0.0, var_error = 0.0;
    std::vector<double> exact_var;
    for (std::size_t k = 0; k < t.size(); ++k) {
        mean_error = std::max(mean_error, std::fabs(zbar[k] - (z0 + kV * t[k] / kR)));
        exact_var.push_back(s0 * s0 + 2.0 * kD * t[k] / kR + dz * dz / 4.0);
        var_error = std::max(var_error, std::fabs(zvar[k] - exact_var.back()));
    }
    EXPECT_LT(mean_error, 1e-3 * dz);
    EXPECT_LT(var_error, 1e-3 * dz * dz);
    const std::string grid = std::to_string(cells) + " cells";
    verify_row("Gaussian pulse", "centre of mass error (dz), " + grid, mean_error / dz, 1e-3);
    verify_row("Gaussian pulse", "variance error (dz^2), " + grid, var_error / (dz * dz), 1e-3);
    verify_curve("Gaussian pulse", "variance", "time t (d)", "variance along the column (m^2)", t, zvar,
                 exact_var);
}

}  // namespace
}  // namespace tnw
