// Reactions in a box without flow: a first-order decay S -> P by the kinetic biodegradation
// module and by a rate law of the equilibrium module, and the complexation A + B = AB by the
// equilibrium module, against their closed forms.
//
// The box is one cell of unit size between equal held heads (no flow), no dispersion or
// diffusion, so transport leaves every node as it was and each node is a batch reactor.
//
// Run alone: ctest -R ReactionBatch (from the build folder).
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

constexpr int kSteps = 10;
constexpr double kDt = 0.5;

// Writes the box with the given species and reactions, kSteps steps of kDt, an output at every step.
void write_box(const std::vector<std::string>& names, const Reactions& reactions) {
    write_case([=] {
        column_model({{1.0, 1, 1.0, 1.0e-6, 0.3f}}, 0.0);
        vd::nts = kSteps;
        vd::target_time.allocate(kSteps);
        vd::nts_out = kSteps;
        vd::output_time.allocate(kSteps);
        for (int i = 1; i <= kSteps; ++i) vd::target_time(i) = vd::output_time(i) = kDt * i;
        std::vector<Solute> solutes;
        for (const std::string& n : names) {
            Solute s;
            s.name = n;
            solutes.push_back(s);
        }
        add_reactive_transport(solutes, 0.0, {}, 1.0, reactions);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(2)}};
        m.conditions = {held_condition("bottom", 1, "bottom", 0.0), held_condition("top", 1, "top", 0.0)};
        return m;
    });
}

// Runs the box in the working folder; false when the run did not end normally.
bool run_box(std::string& out) {
    const ChildResult r = run_program(TNW_BINARY);
    out = r.out + r.err;
    EXPECT_TRUE(r.exited && r.status == 0) << out;
    return r.exited && r.status == 0;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// S -> P of first order, the bacterium S itself and no Monod term, yields -1 and +1:
// S = S0 exp(-vmax t), P = S0 (1 - exp(-vmax t)). Source: the rate equation dS/dt = -vmax S.
// Tolerance: 1e-6 S0 at every output; the integrator's relative tolerance 1e-8 per step leaves
// well below that over ten steps. Without transport change the second round of every step finds
// the reaction change of the first again, to the integrator's tolerance (its first sub-step grows
// from call to call, so two rounds differ by up to about tol S0): with the round tolerance 1e-6 S0
// every step converges at round 2.
TEST(ReactionBatch, FirstOrderDecayByTheKineticModuleFollowsTheExponential) {
    constexpr double s0 = 2.0, vmax = 0.2;
    const double tolerance = 1.0e-6 * s0;
    TempDir dir;
    Reactions r;
    r.kinetic = {{1, vmax, {-1.0, 1.0}, {}, false}};
    r.tol = 1.0e-8;
    r.tolex = 1.0e-6;
    r.initial = {s0, 0.0};
    write_box({"S", "P"}, r);
    std::string out;
    ASSERT_TRUE(run_box(out));
    double worst = 0.0;
    std::vector<double> t, computed, exact;
    for (int k = 1; k <= kSteps; ++k) {
        const std::vector<double> s = read_concentrations("S", k), p = read_concentrations("P", k);
        ASSERT_FALSE(s.empty() || p.empty());
        const double e = std::exp(-vmax * kDt * k);
        for (double v : s) worst = std::max(worst, std::fabs(v - s0 * e));
        for (double v : p) worst = std::max(worst, std::fabs(v - s0 * (1.0 - e)));
        t.push_back(kDt * k), computed.push_back(s.front()), exact.push_back(s0 * e);
    }
    EXPECT_LT(worst, tolerance);
    verify_row("kinetic batch", "S and P against the exponentials (S0)", worst / s0, 1.0e-6);
    verify_curve("kinetic batch", "S", "time t (d)", "concentration of S (S0)", t, computed, exact);
    const std::string lst = dir.read("ao.lst");
    EXPECT_EQ(count(lst, " Two-step procedure, convergence at iteration:  2"),
              static_cast<std::size_t>(kSteps))
        << lst;
    EXPECT_EQ(count(lst, " Two-step procedure, convergence at iteration:"), static_cast<std::size_t>(kSteps));
}

// S as a kinetic species of the equilibrium module, R = -k S, one round per step: the implicit
// step of the rate law gives S0 (1 + k dt)^(-n) after n steps. Source: the implicit Euler step of
// dS/dt = -k S, exact for the discrete equations. Tolerance: 1e-8 relative (the Newton solve's
// tolerances lie far below). The reaction acts once per step, whatever the round limit.
TEST(ReactionBatch, KineticSpeciesOfTheEquilibriumModuleTakesImplicitSteps) {
    constexpr double s0 = 1.0, k = 0.2;
    for (int rounds : {1, 3}) {
        SCOPED_TRACE("round limit " + std::to_string(rounds));
        TempDir dir;
        Reactions r;
        r.equilibrium = true;
        r.system.kinetics = {{1, k, {}}};
        r.maxiter = rounds;
        r.initial = {s0};
        write_box({"S"}, r);
        std::string out;
        ASSERT_TRUE(run_box(out));
        double worst = 0.0;
        for (int n = 1; n <= kSteps; ++n) {
            const std::vector<double> s = read_concentrations("S", n);
            ASSERT_FALSE(s.empty());
            const double exact = s0 * std::pow(1.0 + k * kDt, -n);
            for (double v : s) worst = std::max(worst, std::fabs(v / exact - 1.0));
        }
        EXPECT_LT(worst, 1.0e-8);
        verify_row(
            "kinetic batch",
            "rate law of the equilibrium module, round limit " + std::to_string(rounds) + ": relative error",
            worst, 1.0e-8);
    }
}

// A + B = AB, uncharged, AB = K A B with K = 10, from A = 1, B = 2, AB = 0: the totals 1 and 2
// give AB = x with K (1 - x)(2 - x) = x, the smaller root of K x^2 - (3 K + 1) x + 2 K = 0.
// Source: the mass-action law and the two mass balances. Tolerance: 1e-8 relative at every output
// (the Newton solve's residual tolerance is 1e-12); the equilibrium holds unchanged later. The
// initial chemistry file starts the solve with the complex present (the next case starts it from
// a complex of 0).
TEST(ReactionBatch, ComplexationReachesTheQuadraticRootAndStaysThere) {
    constexpr double K = 10.0;
    const double x =
        ((3.0 * K + 1.0) - std::sqrt((3.0 * K + 1.0) * (3.0 * K + 1.0) - 8.0 * K * K)) / (2.0 * K);
    const double exact[3] = {1.0 - x, 2.0 - x, x};
    TempDir dir;
    Reactions r;
    r.equilibrium = true;
    r.system.components = {{1.0, 0.0, 1.0}, {0.0, 1.0, 1.0}};
    r.system.laws = {{-1, -1, 1}};
    r.system.log10k = {std::log10(K)};
    r.initial = {1.0, 2.0, 0.0};
    // The solve works on the logarithms of the concentrations: its start point holds the complex.
    r.guess = {0.5, 1.5, 0.5};
    write_box({"A", "B", "AB"}, r);
    std::string out;
    ASSERT_TRUE(run_box(out));
    EXPECT_EQ(count(out, "Calculating chemical equilibrium"), 1u) << out;
    double worst = 0.0;
    const char* names[3] = {"A", "B", "AB"};
    for (int n = 1; n <= kSteps; ++n)
        for (int i = 0; i < 3; ++i) {
            const std::vector<double> c = read_concentrations(names[i], n);
            ASSERT_FALSE(c.empty());
            for (double v : c) worst = std::max(worst, std::fabs(v / exact[i] - 1.0));
            EXPECT_NEAR(c.front(), exact[i], 1e-8 * exact[i]) << names[i] << " at output " << n;
        }
    EXPECT_LT(worst, 1.0e-8);
    verify_row("equilibrium batch", "A, B, AB against the quadratic root: relative error", worst, 1.0e-8);
}

// The same batch with the initial chemistry file holding the complex at exactly 0, as a user
// writes a complex not yet formed: the solve starts the complex off the extended logarithm's
// linear branch and reaches the quadratic root (tolerance as above), without a warning.
TEST(ReactionBatch, ComplexationFromAZeroComplexReachesTheQuadraticRoot) {
    constexpr double K = 10.0;
    const double x =
        ((3.0 * K + 1.0) - std::sqrt((3.0 * K + 1.0) * (3.0 * K + 1.0) - 8.0 * K * K)) / (2.0 * K);
    const double exact[3] = {1.0 - x, 2.0 - x, x};
    TempDir dir;
    Reactions r;
    r.equilibrium = true;
    r.system.components = {{1.0, 0.0, 1.0}, {0.0, 1.0, 1.0}};
    r.system.laws = {{-1, -1, 1}};
    r.system.log10k = {std::log10(K)};
    r.initial = {1.0, 2.0, 0.0};
    write_box({"A", "B", "AB"}, r);
    std::string out;
    ASSERT_TRUE(run_box(out));
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    double worst = 0.0;
    const char* names[3] = {"A", "B", "AB"};
    for (int n = 1; n <= kSteps; ++n)
        for (int i = 0; i < 3; ++i) {
            const std::vector<double> c = read_concentrations(names[i], n);
            ASSERT_FALSE(c.empty());
            for (double v : c) worst = std::max(worst, std::fabs(v / exact[i] - 1.0));
        }
    EXPECT_LT(worst, 1.0e-8);
    verify_row("equilibrium batch", "from a zero complex: A, B, AB against the quadratic root", worst,
               1.0e-8);
}

}  // namespace
}  // namespace tnw
