// A reacting solute along a uniform column under steady flow: S -> P of first order by the kinetic
// biodegradation module inside the transport-chemistry iteration.
//
// A column of 10 (z up from the inlet at the bottom) of conductivity 1 between held hydraulic heads
// 3 at the bottom and 0 at the top carries q = 0.3 through porosity 0.3: v = 1. S enters at c0 = 1
// held at the bottom sheet into water free of it, P at 0; dispersivity 0.1 gives D = 0.1 (no
// diffusion). S is its own catalyst (no Monod term) with yields -1 and +1 and vmax = 0.1.
// Source: the steady advection-dispersion equation with first-order decay on a half-line,
//   S = c0 exp((v - u) z/(2D)), u = v sqrt(1 + 4 vmax D/v^2),
// and S + P = c0 (the pair is a conserved tracer with inlet c0).
// Tolerance: 1e-3 c0 at t = 50 (five times the column's travel time, the transient has died out)
// up to z = 9: on 100 cells (grid Peclet number 1) the Galerkin profile's error is of order
// (dz)^2 |u - v|^2 / D^2 / 12 ~ 1e-5 relative per unit length, and the outlet's condition of no
// dispersive flux bends the half-line profile only within a few D / v of z = 10. At steady state
// the two-step procedure adds no splitting error: transport's change rate then balances the
// reaction exactly over the step.
//
// Run alone: ctest -R ReactiveColumn (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/chemistrycase.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 10.0, kV = 1.0, kD = 0.1, kVmax = 0.1, kEnd = 50.0, kDt = 0.5;

double steady_s(double z) {
    const double u = kV * std::sqrt(1.0 + 4.0 * kVmax * kD / (kV * kV));
    return std::exp((kV - u) * z / (2.0 * kD));
}

TEST(ReactiveColumn, SteadyDecayedProfileAgreesWithTheClosedForm) {
    const int cells = verify_fine() ? 200 : 100;
    const int steps = static_cast<int>(std::lround(kEnd / kDt));
    TempDir dir;
    write_case([=] {
        column_model({{kLength, cells, 1.0, 1.0e-6, 0.3f}}, 0.0);
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = kDt * i;
        vd::output_time(1) = kEnd;
        Solute s, p;
        s.name = "S", s.al = kD / kV;
        p.name = "P", p.al = kD / kV;
        Reactions r;
        r.kinetic = {{1, kVmax, {-1.0, 1.0}, {}, false}};
        r.tolex = 1.0e-9;
        r.maxiter = 30;
        add_reactive_transport({s, p}, 0.0, {{sheet_nodes(1), 1, 1.0}}, 1.0, r);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult run = run_program(TNW_BINARY);
    ASSERT_TRUE(run.exited && run.status == 0) << run.out << run.err;
    const std::vector<double> s = read_concentrations("S", 1), p = read_concentrations("P", 1);
    ASSERT_EQ(s.size(), 4u * static_cast<unsigned>(cells + 1));
    ASSERT_EQ(p.size(), s.size());
    double worst = 0.0, total = 0.0;
    std::vector<double> z, computed, exact;
    const int last = static_cast<int>(std::lround(0.9 * cells));
    for (int sheet = 0; sheet <= last; ++sheet) {
        const double zs = kLength * sheet / cells;
        for (int j = 0; j < 4; ++j) {
            const std::size_t k = static_cast<std::size_t>(4 * sheet + j);
            worst = std::max(worst, std::fabs(s[k] - steady_s(zs)));
            total = std::max(total, std::fabs(s[k] + p[k] - 1.0));
        }
        z.push_back(zs), computed.push_back(s[static_cast<std::size_t>(4 * sheet)]),
            exact.push_back(steady_s(zs));
    }
    EXPECT_LT(worst, 1.0e-3);
    EXPECT_LT(total, 1.0e-3);
    const std::string grid = std::to_string(cells) + " cells";
    verify_row("reactive column", "steady S against the closed form (c0), " + grid, worst, 1.0e-3);
    verify_row("reactive column", "S + P against c0 (c0), " + grid, total, 1.0e-3);
    verify_curve("reactive column", "S", "height z (m)", "concentration of S at t = 50 (c0)", z, computed,
                 exact);
}

}  // namespace
}  // namespace tnw
