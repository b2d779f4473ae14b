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

// How the column is discretised: Galerkin finite elements or control volumes with upstream
// weighting or a flux limiter, the time weighting, and the dispersion coefficient.
struct Scheme {
    const char* name;
    double twc = 0.5;
    bool control_volumes = false, upstream = false, limiter = false;
    double d = kD;
};

// Writes the column of the given cells and steps of dt up to t = 4, concentrations at t = 2, 4.
void write_column(int cells, double dt, const Scheme& scheme) {
    write_case([=] {
        column_model({{kLength, cells, 1.0, 1.0e-6, 0.3f}}, 0.0);
        const int steps = static_cast<int>(std::lround(4.0 / dt));
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::nts_out = 2;
        vd::output_time.allocate(2);
        vd::output_time(1) = 2.0, vd::output_time(2) = 4.0;
        Solute s;
        s.al = scheme.d / kV;
        add_transport({s}, 0.0, {{sheet_nodes(1), 1, 1.0}}, scheme.twc);
        vd::cvolume = scheme.control_volumes;
        vd::upstrvel = scheme.upstream;
        if (scheme.upstream) vd::almax = vd::betmax = vd::gammax = 1.0;
        vd::flux_limiter = scheme.limiter;
        if (scheme.limiter) vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-10, vd::delmax_flim = 1.0e-8;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
}

// The concentrations (four per node sheet) at outputs 1 and 2 (t = 2, 4) of the column run.
std::vector<std::vector<double>> run_column(int cells, double dt, const Scheme& scheme) {
    TempDir dir;
    write_column(cells, dt, scheme);
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    std::vector<std::vector<double>> out;
    for (int k = 1; k <= 2; ++k) {
        out.push_back(read_concentrations("tracer", k));
        EXPECT_EQ(out.back().size(), 4u * static_cast<unsigned>(cells + 1));
        out.back().resize(4u * static_cast<unsigned>(cells + 1), 1e30);
    }
    return out;
}

// The largest difference from the closed form at t = 2 and 4 over the node sheets.
double column_error(int cells, double dt, const Scheme& scheme) {
    const std::vector<std::vector<double>> c = run_column(cells, dt, scheme);
    double worst = 0.0;
    for (int k = 1; k <= 2; ++k)
        for (int s = 0; s <= cells; ++s)
            for (int j = 0; j < 4; ++j) {
                const double exact = ogata_banks(kLength * s / cells, 2.0 * k);
                worst = std::max(worst, std::fabs(c[k - 1][static_cast<std::size_t>(4 * s + j)] - exact));
            }
    return worst;
}

// Tolerances fixed from the schemes' orders: Crank-Nicolson Galerkin is of second order in space
// and time (the error falls about 4 times on halving dz and dt; 3 allows for the inlet's kink at
// the first steps), the fully implicit step of first order in time (1.8 of 2), upstream control
// volumes of first order in space (numerical dispersion v dz / 2 = D / 2 on the coarse grid; 1.6).
TEST(TransportColumn, ErrorAgainstTheClosedFormFallsAtEachSchemesOrder) {
    struct Case {
        Scheme scheme;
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
        verify_row("Ogata-Banks column", std::string(c.scheme.name) + ": error (c0), 100 cells", coarse, c.tolerance);
        verify_row("Ogata-Banks column", std::string(c.scheme.name) + ": error on 100 cells over 200",
                   c.fall / (coarse / fine), 1.0);
    }
}

// At a grid Peclet number of 10 (D = 0.01) the Galerkin solution oscillates beyond 0..c0 ahead of
// the front; control volumes with the flux limiter keep it inside (to the limiter loop's tolerance).
TEST(TransportColumn, FluxLimiterKeepsASharpFrontInsideTheInletRange) {
    auto range = [](const Scheme& s) {
        const std::vector<std::vector<double>> c = run_column(100, 0.05, s);
        double lo = 1e30, hi = -1e30;
        for (const auto& v : c)
            for (double x : v) lo = std::min(lo, x), hi = std::max(hi, x);
        return std::make_pair(lo, hi);
    };
    Scheme galerkin{"Galerkin"};
    galerkin.d = 0.01;
    Scheme limited{"flux limiter", 0.5, true, false, true};
    limited.d = 0.01;
    const auto [glo, ghi] = range(galerkin);
    const auto [llo, lhi] = range(limited);
    EXPECT_TRUE(glo < -1e-3 || ghi > 1.001) << "Galerkin range " << glo << " .. " << ghi;
    EXPECT_GE(llo, -1e-3);
    EXPECT_LE(lhi, 1.001);
    verify_row("Ogata-Banks column", "flux limiter at Peclet 10: undershoot (c0)", std::min(llo, 0.0), 1e-3);
    verify_row("Ogata-Banks column", "flux limiter at Peclet 10: overshoot (c0)", std::max(lhi - 1.0, 0.0), 1e-3);
}

}  // namespace
}  // namespace tnw
