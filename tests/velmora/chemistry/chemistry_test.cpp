// Equilibrium speciation at one node against hand values: a complex (also from zero starts), a
// mineral that precipitates or stays absent, a charged complex with Davies activities, kinetic
// species over rounds, the phase scaling of the first step, and the Jacobian of the chemical system
// against differences of its residuals.
#include "velmora/chemistry/chemistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rt/listio.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "velmora/chemistry/chemistry_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::identity_tables;
using testing::one_node;
using testing::two_component_system;

// The uncharged complex AB = K A B with totals a and b: AB is the small root of the quadratic.
double complex_root(double k, double a, double b) {
    const double p = a + b + 1.0 / k;
    return 0.5 * (p - std::sqrt(p * p - 4.0 * a * b));
}

TEST(Chemistry, UnchargedComplexIsTheQuadraticRoot) {
    // Species A, B, AB; components A (A + AB) and B (B + AB); log10 K = 1.
    two_component_system(1.0, false);
    const double a = 0.3, b = 0.2;
    vd::cnew(1) = a, vd::cnew(2) = b, vd::cnew(3) = 0.0;
    vd::chemc(1) = a, vd::chemc(2) = b, vd::chemc(3) = 0.01;
    chemistry();
    const double ab = complex_root(10.0, a, b);
    EXPECT_NEAR(vd::cnew(3), ab, 1e-10);
    EXPECT_NEAR(vd::cnew(1), a - ab, 1e-10);
    EXPECT_NEAR(vd::cnew(2), b - ab, 1e-10);
    EXPECT_EQ(vd::chemc(3), vd::cnew(3));
    EXPECT_EQ(vd::chemc(4), -1.0);  // no charged species: ionic strength -1
    EXPECT_EQ(vd::cold(3), 0.0);

    // The initial equilibration of the first step works on cold; the rounds on cnew.
    vd::first_timestep = true;
    vd::dt = 0.0;
    vd::cold(1) = a, vd::cold(2) = b, vd::cold(3) = 0.0;
    vd::cnew(1) = vd::cnew(2) = vd::cnew(3) = 0.0;
    chemistry();
    EXPECT_NEAR(vd::cold(3), ab, 1e-10);
    EXPECT_EQ(vd::cnew(3), 0.0);
    vd::dt = 1.0;
    vd::cnew(1) = a, vd::cnew(2) = b, vd::cnew(3) = 0.0;
    vd::cold(1) = vd::cold(2) = vd::cold(3) = 0.0;
    chemistry();
    EXPECT_NEAR(vd::cnew(3), ab, 1e-10);
    EXPECT_EQ(vd::cold(3), 0.0);

    // A node with a prescribed concentration is left alone.
    vd::icc(1) = 1;
    vd::cnew(1) = a, vd::cnew(2) = b, vd::cnew(3) = 0.0;
    const double c3 = vd::chemc(3);
    chemistry();
    EXPECT_EQ(vd::cnew(3), 0.0);
    EXPECT_EQ(vd::chemc(3), c3);
}

// Species that start the solve at exactly 0 (as a user writes a complex not yet formed) are lifted
// off the extended logarithm's linear branch, whose slope of 1e60 would leave them where they are.
TEST(Chemistry, ZeroStartsReachTheQuadraticRoot) {
    struct Case {
        const char* what;
        double start[3];
    };
    const Case cases[] = {{"complex at 0", {0.3, 0.2, 0.0}}, {"every species at 0", {0.0, 0.0, 0.0}}};
    const double a = 0.3, b = 0.2, ab = complex_root(10.0, a, b);
    for (const Case& c : cases) {
        two_component_system(1.0, false);
        vd::cnew(1) = a, vd::cnew(2) = b, vd::cnew(3) = 0.0;
        for (int j = 1; j <= 3; ++j) vd::chemc(j) = c.start[j - 1];
        const testing::ChildResult out = testing::run_in_child([] {
            chemistry();
            rt::write_list(rt::stdout_unit, vd::cnew(1), vd::cnew(2), vd::cnew(3));
        });
        const std::string last = out.out.substr(out.out.rfind('\n', out.out.size() - 2) + 1);
        double x[3] = {0, 0, 0};
        ASSERT_EQ(rt::read_list_text(last, x[0], x[1], x[2]), 0) << out.out;
        EXPECT_NEAR(x[2] / ab, 1.0, 1e-8) << c.what;
        EXPECT_NEAR(x[0] / (a - ab), 1.0, 1e-8) << c.what;
        EXPECT_NEAR(x[1] / (b - ab), 1.0, 1e-8) << c.what;
        EXPECT_EQ(out.out.find("WARNING"), std::string::npos) << c.what << "\n" << out.out;
    }
    // Nothing to form from: species of components without any total stay at 0, without a word.
    two_component_system(1.0, false);
    chemistry();
    EXPECT_EQ(vd::cnew(3), 0.0);
    EXPECT_EQ(vd::chemc(3), 0.0);
}

// A negative start is no amount to lift: the solve, stuck on the linear branch, leaves the law
// unmet and says so, naming the species and the node.
TEST(Chemistry, ASolveThatCannotMoveASpeciesWarns) {
    two_component_system(1.0, false);
    vd::cnew(1) = 1.0, vd::cnew(2) = 2.0;
    vd::chemc(1) = -1.0, vd::chemc(2) = 2.0, vd::chemc(3) = 0.0;
    vd::cname(1) = "A";
    const testing::ChildResult out = testing::run_in_child([] { chemistry(); });
    EXPECT_TRUE(out.exited && out.status == 0) << out.err;
    EXPECT_NE(out.out.find(" WARNING equilibrium solve cannot move A from "), std::string::npos) << out.out;
    EXPECT_NE(out.out.find(rt::list_text(" in node ", 1)), std::string::npos) << out.out;
}

// A mobile species carried in another phase enters the component totals scaled to the water phase
// and comes back scaled from it: a node at equilibrium keeps its concentrations through the first
// step's equilibration.
TEST(Chemistry, PhaseScalingOfTheFirstStepRoundTrips) {
    two_component_system(1.0, false);
    vd::phase(3) = 2;
    vd::volume(2, 1) = 0.5;
    vd::first_timestep = true;
    vd::dt = 0.0;
    // In the water phase AB = K A B: the phase-2 concentration c3 holds c3 V2 / V1 of it.
    const double a = 0.3, b = 0.2, c3 = 10.0 * a * b / 0.5;
    vd::cold(1) = a, vd::cold(2) = b, vd::cold(3) = c3;
    vd::chemc(1) = a, vd::chemc(2) = b, vd::chemc(3) = 0.5 * c3;
    chemistry();
    EXPECT_NEAR(vd::chemc(3), 0.5 * c3, 1e-12);
    EXPECT_NEAR(vd::cold(1), a, 1e-12);
    EXPECT_NEAR(vd::cold(3), c3, 1e-12);
}

// Species A, B and the mineral M = A + B with log10 Ksp 0: components A (A + M), B (B + M).
void mineral_system(double a, double b, double m) {
    two_component_system(0.0, true);
    vd::cnew(1) = a, vd::cnew(2) = b, vd::cnew(3) = m;
    vd::chemc(1) = a, vd::chemc(2) = b, vd::chemc(3) = m;
}

TEST(Chemistry, AbsentMineralPrecipitatesOrStaysAbsent) {
    struct Case {
        const char* what;
        double a, b, m, want_a, want_m, rtol;
    };
    const Case cases[] = {
        {"supersaturated, precipitates to A B = Ksp", 2.0, 2.0, 0.0, 1.0, 1.0, 1e-9},
        {"undersaturated, held at 0", 0.5, 0.5, 0.0, 0.5, 0.0, 1e-9},
        // The step test of the solver ends the pinning of so small an amount within a few per cent.
        {"undersaturated trace, held at its amount", 0.5, 0.5, 1.0e-40, 0.5, 1.0e-40, 0.05},
    };
    for (const Case& c : cases) {
        mineral_system(c.a, c.b, c.m);
        testing::ChildResult out = testing::run_in_child([&] {
            chemistry();
            rt::write_line(rt::stdout_unit, rt::list_text(vd::cnew(1), vd::cnew(3)));
        });
        double got_a = 0.0, got_m = 0.0;
        const std::string last = out.out.substr(out.out.rfind('\n', out.out.size() - 2) + 1);
        ASSERT_EQ(rt::read_list_text(last, got_a, got_m), 0) << c.what << out.out;
        EXPECT_NEAR(got_a, c.want_a, 1e-9 * c.want_a) << c.what;
        if (c.want_m == 0.0) {
            EXPECT_LT(std::fabs(got_m), 1.0e-60) << c.what;
        } else {
            EXPECT_NEAR(got_m / c.want_m, 1.0, c.rtol) << c.what;
        }
    }
    // A vanishing species inside a saturation index is named.
    mineral_system(0.5, 0.0, 0.0);
    testing::ChildResult out = testing::run_in_child([] { chemistry(); });
    EXPECT_EQ(
        out.out.substr(0, out.out.find('\n') + 1),
        rt::list_text(" WARNING concentration of ", "species2", " = ", 0.0, " in chemistry NEWTcall 1") +
            "\n");
}

TEST(Chemistry, MineralSwitchesOffWhenTheSolveDissolvesIt) {
    // Supersaturated at the start, but A is mostly bound in a complex AC that the first solve
    // forms: M ends below its amount before the solve (0), so the reaction is switched off and the
    // node solved again with M held at 0.
    one_node(5, 5, 3, 2);
    identity_tables();
    // Species A, B, M, C, AC; components A (A + M + AC), B (B + M), C (C + AC).
    vd::compcomp(1, 1) = vd::compcomp(1, 3) = vd::compcomp(1, 5) = 1.0;
    vd::compcomp(2, 2) = vd::compcomp(2, 3) = 1.0;
    vd::compcomp(3, 4) = vd::compcomp(3, 5) = 1.0;
    vd::akomp(1, 1) = vd::akomp(1, 3) = vd::akomp(1, 5) = 1.0;
    vd::akomp(2, 2) = vd::akomp(2, 3) = 1.0;
    vd::akomp(3, 4) = vd::akomp(3, 5) = 1.0;
    vd::areac(1, 1) = vd::areac(1, 2) = 1;  // M: A B = 1
    vd::disspec(1) = 3;
    vd::areac(2, 1) = vd::areac(2, 4) = -1, vd::areac(2, 5) = 1;  // AC = 1e4 A C
    vd::rconst0(2) = 4.0;
    vd::cnew(1) = 2.0, vd::cnew(2) = 2.0, vd::cnew(4) = 2.0;
    vd::chemc(1) = 2.0, vd::chemc(2) = 2.0, vd::chemc(4) = 2.0, vd::chemc(5) = 0.01;
    testing::ChildResult out = testing::run_in_child([] {
        chemistry();
        rt::write_line(rt::stdout_unit, rt::list_text(vd::cnew(3)));
    });
    EXPECT_NE(out.out.find(rt::list_text("      Switching off reaction ", 1, " in node ", 1) + "\n" +
                           rt::list_text("      Recalculating Equilibrium") + "\n"),
              std::string::npos)
        << out.out;
    double m = 1.0;
    ASSERT_EQ(rt::read_list_text(out.out.substr(out.out.rfind('\n', out.out.size() - 2) + 1), m), 0);
    EXPECT_LT(std::fabs(m), 1.0e-30);
}

TEST(Chemistry, ChargedComplexWithDaviesActivities) {
    // A+ + B- = AB, log10 K = 2, totals 0.05 and 0.04.
    two_component_system(2.0, false, true);
    const double a = 0.05, b = 0.04;
    vd::cnew(1) = a, vd::cnew(2) = b;
    vd::chemc(1) = a, vd::chemc(2) = b, vd::chemc(3) = 0.01;
    chemistry();
    // The test's own fixed point: AB = K gamma^2 A B at I = (A + B) / 2.
    double ab = 0.0;
    for (int it = 0; it < 200; ++it) {
        const double ionic = 0.5 * ((a - ab) + (b - ab));
        const double r = std::sqrt(ionic);
        const double g = std::pow(10.0, -0.5115 * (r / (1.0 + r) - 0.2 * ionic));
        ab = complex_root(100.0 * g * g, a, b);
    }
    EXPECT_NEAR(vd::cnew(3) / ab, 1.0, 1e-3);
    EXPECT_NEAR(vd::chemc(4) / (0.5 * (a + b - 2.0 * ab)), 1.0, 1e-3);
    EXPECT_NEAR(vd::activity(3), 0.0, 0.0);
}

TEST(Chemistry, KineticChangeActsOncePerStepWhateverTheRounds) {
    // One kinetic species S with rate -k S: the implicit step gives S0 / (1 + k dt).
    const double k = 0.3, s0 = 2.0;
    auto setup = [&] {
        one_node(1, 1, 0, 0, 1);
        identity_tables();
        vd::kkomp(1) = 1, vd::kinetspec(1) = 1;
        vd::rckin0(1, 1) = -k;
        vd::reack(1, 1, 1) = 1.0;
        vd::dt = 0.5;
        vd::chemc(1) = s0;
        vd::cold(1) = s0;
    };
    const double want = s0 / (1.0 + k * 0.5);
    for (int rounds : {1, 2, 5}) {
        setup();
        chemistry_new_step();
        // A batch: each round's transport returns the old amount plus the reaction change so far.
        double u = 0.0;
        for (int r = 1; r <= rounds; ++r) {
            const double transported = vd::cold(1) + u;
            vd::cnew(1) = transported;
            chemistry();
            u += vd::cnew(1) - transported;
        }
        EXPECT_NEAR(vd::cnew(1), want, 1e-12) << rounds << " rounds";
    }
    // A zero chemistry step keeps the kinetic species at its old amount.
    setup();
    vd::dt = 0.0;
    vd::cnew(1) = 1.5;
    chemistry();
    EXPECT_NEAR(vd::cnew(1), 1.5, 1e-14);
}

TEST(Chemistry, JacobianMatchesDifferencesOfTheResiduals) {
    // Two components, one reaction with a charged species, one kinetic species with two rate terms
    // and a dependent species.
    one_node(4, 4, 2, 1, 1, 2);
    vd::akomp(1, 1) = 1.0, vd::akomp(1, 3) = 1.0, vd::akomp(2, 2) = 1.0, vd::akomp(2, 3) = 2.0;
    vd::ckomp(1) = 0.4, vd::ckomp(2) = 0.7;
    vd::tempareac(1, 1) = -1, vd::tempareac(1, 2) = -2, vd::tempareac(1, 3) = 1;
    vd::temprconst(1) = 0.3;
    vd::activity(1) = -0.1, vd::activity(2) = -0.2;
    vd::kinetspec(1) = 4, vd::idepend(1) = 1;
    vd::rckin(1, 1) = -0.5, vd::rckin(1, 2) = 0.2;
    vd::reack(1, 4, 1) = 1.0, vd::reack(1, 1, 1) = 0.5, vd::reack(1, 2, 2) = 2.0;
    vd::stoech(1, 1) = 1.0, vd::stoech(1, 2) = -0.5;
    vd::cxalt(1) = 0.6;
    const int n = 4;
    for (double dt : {0.7, 0.0}) {
        vd::dt = dt;
        const double x[4] = {0.21, 0.33, 0.12, 0.5};
        std::vector<double> jac(n * n), fp(n), fm(n);
        fdjac(n, x, jac.data());
        for (int i = 0; i < n; ++i) {
            double xp[4] = {x[0], x[1], x[2], x[3]}, xm[4] = {x[0], x[1], x[2], x[3]};
            const double h = 1e-6 * x[i];
            xp[i] += h, xm[i] -= h;
            funcv(n, xp, fp.data());
            funcv(n, xm, fm.data());
            for (int r = 0; r < n; ++r)
                EXPECT_NEAR(jac[i * n + r], (fp[r] - fm[r]) / (2 * h),
                            1e-6 * (1.0 + std::fabs(jac[i * n + r])))
                    << "dt " << dt << " row " << r << " column " << i;
        }
    }
    // Thresholds: a zero species in a mass-action law, a frozen kinetic species in the gap
    // between the residual's 1e-30 and the Jacobian's 1e-15 tests.
    vd::dt = 0.7;
    vd::rckin(1, 2) = 0.0;
    const double x0[4] = {0.0, 0.33, 0.12, 0.5};
    std::vector<double> f(n), jac(n * n);
    funcv(n, x0, f.data());
    EXPECT_NEAR(f[2], -1.0 * (vd::dln1em60m1 - 0.1) - 2.0 * (std::log(0.33) - 0.2) + std::log(0.12) - 0.3,
                1e-12);
    fdjac(n, x0, jac.data());
    EXPECT_EQ(jac[0 * n + 2], -1.0e60);
    EXPECT_EQ(jac[3 * n + 3], 1.0);  // frozen: dependent species 1 at 0 and no positive rate
    EXPECT_EQ(f[3], 0.5 - 0.6);
    const double xgap[4] = {1.0e-20, 0.33, 0.12, 0.5};
    funcv(n, xgap, f.data());
    fdjac(n, xgap, jac.data());
    EXPECT_NE(f[3], 0.5 - 0.6);      // the residual row is the rate equation
    EXPECT_EQ(jac[3 * n + 3], 1.0);  // the Jacobian row is the frozen one
    EXPECT_EQ(jac[0 * n + 3], 0.0);
}

TEST(Chemistry, NewtonAndActivityMessages) {
    // One Newton iteration is not enough for the complex; the activity loop with a tolerance that
    // cannot be met ends after ten solves.
    two_component_system(6.0, false, true);
    vd::cnew(1) = 0.5, vd::cnew(2) = 0.4;
    vd::chemc(1) = 0.5, vd::chemc(2) = 0.4, vd::chemc(3) = 0.01;
    vd::maxits = 1;
    testing::ChildResult out = testing::run_in_child([] { chemistry(); });
    const std::string newt1 =
        rt::list_text(" No convergence in NEWT 1. after ", 1, " iterations -- NODE ", 1) + "\n";
    EXPECT_EQ(out.out.substr(0, newt1.size() + 26), "  MAXITS exceeded in newt\n" + newt1) << out.out;
    EXPECT_NE(out.out.find(" No convergence in activity loop 1 Activity old ="), std::string::npos)
        << out.out;
}

}  // namespace
}  // namespace tnw
